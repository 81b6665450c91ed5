#include "arvel/LBTreeNode.h"

#include <algorithm>
#include <cstdlib>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

LB_DEFINE_CLASS_NAME(LBTreeNode, LBObject)
LB_DEFINE_CLASS_NAME(LBTreeNodeWrap, LBTreeNode)
LB_DEFINE_CLASS_NAME(LBTreeNodeVisitor, LBObject)

namespace {
// Deferred and unmade children are made seldom and quickly: one lock for each kind for all nodes is
// enough. Making an unmade child may make no deferred one, so the two are never taken the other way
// round.
std::mutex deferredChildren;
std::mutex unmadeChildren;

LBTreeNode* nodeOf(std::uintptr_t word) {
  return reinterpret_cast<LBTreeNode*>(word);
}
std::uintptr_t wordOf(const LBTreeNode* node) {
  return reinterpret_cast<std::uintptr_t>(node);
}
// A slot read while other threads may be making the child in it.
LBTreeNode* load(LBTreeNode* const* slot) {
  return std::atomic_ref<LBTreeNode*>(*const_cast<LBTreeNode**>(slot)).load(std::memory_order_acquire);
}
// Room for two children in the first block, which fills a 32-byte block of the pools.
constexpr std::uint32_t kFirstCapacity = 2;
// Larger blocks of children (a symbol may have hundreds of thousands) grow in place, without a copy
// or the pages of a new block, where the allocator can.
constexpr std::size_t kLargestPooledChildren = 4096;
}  // namespace

std::size_t LBTreeNode::Children::bytes(std::uint32_t capacity) {
  return sizeof(Children) + capacity * sizeof(LBTreeNode*);
}

LBTreeNode::Children* LBTreeNode::Children::make(std::uint32_t capacity) {
  const std::size_t size = bytes(capacity);
  void* block = size <= kLargestPooledChildren ? LBObject::operator new(size) : std::malloc(size);
  if (block == nullptr) throw std::bad_alloc();
  return ::new (block) Children{0, capacity, 0};
}

// A block's size says where it came from; GCC, seeing realloc's block and the pools' delete in one
// function once both are inlined, cannot tell that the two never meet.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-dealloc"
#endif
void LBTreeNode::Children::free(Children* children) {
  const std::size_t size = bytes(children->capacity);
  if (size <= kLargestPooledChildren) {
    LBObject::operator delete(children, size);
  } else {
    std::free(children);
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

LBTreeNode::Children* LBTreeNode::Children::grow(Children* children, std::uint32_t capacity) {
  if (bytes(children->capacity) > kLargestPooledChildren) {
    auto* grown = static_cast<Children*>(std::realloc(children, bytes(capacity)));
    if (grown == nullptr) throw std::bad_alloc();
    grown->capacity = capacity;
    return grown;
  }
  Children* grown = make(capacity);
  std::copy(children->nodes(), children->nodes() + children->size, grown->nodes());
  grown->size = children->size;
  grown->cursor = children->cursor;
  free(children);
  return grown;
}

LBTreeNode::~LBTreeNode() {
  delete name_;
  Children* children = children_.load(std::memory_order_relaxed);
  if (children == nullptr || children == deferred()) return;
  // Delete the subtree without recursion, so that a deep tree cannot exhaust the stack: every node
  // with children hands them to the work list before it is deleted, and a leaf is deleted at once
  // (its destruction hands nothing on). Unmade children are words, not nodes: their owner has freed
  // what they refer to. Most subtrees are small: the list starts on the stack.
  LBTreeNode* local[32];
  std::size_t count = 0;
  std::vector<LBTreeNode*> more;
  auto hand = [&](Children* below) {
    for (std::uint32_t i = 0; i < below->size; ++i) {
      LBTreeNode* node = below->nodes()[i];
      if (isUnmadeWord(wordOf(node))) continue;
      const Children* own = node->children_.load(std::memory_order_relaxed);
      if (own == nullptr || own == deferred() || own->size == 0) {
        delete node;
      } else if (count < std::size(local)) {
        local[count++] = node;
      } else {
        more.push_back(node);
      }
    }
    below->size = 0;
  };
  hand(children);
  Children::free(children);
  children_.store(nullptr, std::memory_order_relaxed);
  for (;;) {
    LBTreeNode* node = nullptr;
    if (!more.empty()) {
      node = more.back();
      more.pop_back();
    } else if (count > 0) {
      node = local[--count];
    } else {
      break;
    }
    hand(node->children_.load(std::memory_order_relaxed));
    delete node;
  }
}

void LBTreeNode::deferFirstChild() {
  if (children_.load(std::memory_order_relaxed) == nullptr) children_.store(deferred(), std::memory_order_relaxed);
}

LBTreeNode* LBTreeNode::makeFirstChild() const {
  return nullptr;
}

LBTreeNode* LBTreeNode::makeChild(std::uintptr_t, bool) const {
  return nullptr;
}

bool LBTreeNode::isUnmadeChildKindOf(std::uintptr_t, const char*) const {
  return false;
}

bool LBTreeNode::unmadeChildHasName(std::uintptr_t, const char*) const {
  return false;
}

const LBString& LBTreeNode::noName() {
  static const LBString empty;
  return empty;
}

void LBTreeNode::setName(const char* name) {
  if (name_ != nullptr) {
    *name_ = name;
  } else if (name != nullptr && *name != '\0') {
    name_ = new LBString(name);
  }
}

LBTreeNode::Children* LBTreeNode::makeDeferred() const {
  const std::lock_guard<std::mutex> lock(deferredChildren);
  Children* children = children_.load(std::memory_order_acquire);
  if (children != deferred()) return children;
  // The child and whatever the node records of it are written before the children are published.
  children = nullptr;
  if (LBTreeNode* first = makeFirstChild()) {
    children = Children::make(kFirstCapacity);
    children->nodes()[children->size++] = first;
    first->parent_ = const_cast<LBTreeNode*>(this);
  }
  children_.store(children, std::memory_order_release);
  return children;
}

bool LBTreeNode::addUnmadeChild(std::uintptr_t word) {
  if (!isUnmadeWord(word)) return false;
  return append(nodeOf(word));
}

bool LBTreeNode::addChild(LBTreeNode* node, int mode, int index) {
  if (node == nullptr || node->parent_ != nullptr || mode != 1 || node == this) return false;
  // Only a node with children can be one of our ancestors; a new leaf needs no walk up the tree,
  // nor does a node whose only child is still deferred (it will be a new node).
  const Children* below = node->children_.load(std::memory_order_acquire);
  if (below != nullptr && below != deferred() && below->size > 0) {
    for (const LBTreeNode* up = parent_; up != nullptr; up = up->parent_) {
      if (up == node) return false;
    }
  }
  Children* children = withRoomForOne();
  if (children == nullptr) return false;
  LBTreeNode** nodes = children->nodes();
  node->parent_ = this;
  if (index < 0 || static_cast<std::uint32_t>(index) >= children->size) {
    nodes[children->size++] = node;
  } else {
    std::copy_backward(nodes + index, nodes + children->size, nodes + children->size + 1);
    nodes[index] = node;
    ++children->size;
    if (children->cursor > static_cast<std::size_t>(index)) ++children->cursor;
  }
  return true;
}

bool LBTreeNode::append(LBTreeNode* entry) {
  Children* children = withRoomForOne();
  if (children == nullptr) return false;
  children->nodes()[children->size++] = entry;
  return true;
}

LBTreeNode::Children* LBTreeNode::withRoomForOne() {
  Children* children = made();
  if (children != nullptr && children->size < children->capacity) return children;
  if (children != nullptr && children->capacity > UINT32_MAX / 2) return nullptr;
  Children* grown =
      children == nullptr ? Children::make(kFirstCapacity) : Children::grow(children, children->capacity * 2);
  children_.store(grown, std::memory_order_release);
  return grown;
}

LBTreeNode* LBTreeNode::childIn(LBTreeNode** slot) const {
  LBTreeNode* child = load(slot);
  return isUnmadeWord(wordOf(child)) ? makeUnmade(slot) : child;
}

LBTreeNode* LBTreeNode::makeUnmade(LBTreeNode** slot) const {
  const std::lock_guard<std::mutex> lock(unmadeChildren);
  LBTreeNode* held = *slot;
  if (!isUnmadeWord(wordOf(held))) return held;
  // The child and whatever the node records of it are written before the slot is published.
  LBTreeNode* child = makeChild(wordOf(held), true);
  if (child == nullptr) return nullptr;
  child->parent_ = const_cast<LBTreeNode*>(this);
  std::atomic_ref<LBTreeNode*>(*slot).store(child, std::memory_order_release);
  return child;
}

LBTreeNode* LBTreeNode::makeChildView(std::uintptr_t word) const {
  LBTreeNode* view = makeChild(word, false);
  if (view != nullptr) view->parent_ = const_cast<LBTreeNode*>(this);
  return view;
}

std::uintptr_t LBTreeNode::peekChild(int position) const {
  const Children* children = made();
  if (children == nullptr || position < 0 || static_cast<std::uint32_t>(position) >= children->size) return 0;
  return wordOf(load(children->nodes() + position));
}

bool LBTreeNode::isChildKindOf(int position, const char* className) const {
  const std::uintptr_t word = peekChild(position);
  if (word == 0) return false;
  return isUnmadeWord(word) ? isUnmadeChildKindOf(word, className) : nodeOf(word)->isKindOf(className);
}

bool LBTreeNode::isChildMade(int position) const {
  const std::uintptr_t word = peekChild(position);
  return word != 0 && !isUnmadeWord(word);
}

bool LBTreeNode::removeChild(LBTreeNode* node) {
  Children* children = made();
  if (children == nullptr) return false;
  LBTreeNode** nodes = children->nodes();
  LBTreeNode** end = nodes + children->size;
  LBTreeNode** it = std::find(nodes, end, node);
  if (it == end) return false;
  const std::size_t index = static_cast<std::size_t>(it - nodes);
  std::copy(it + 1, end, it);
  --children->size;
  if (children->cursor > index) --children->cursor;
  node->parent_ = nullptr;
  return true;
}

LBTreeNode* LBTreeNode::getChildAt(int position) const {
  Children* children = made();
  if (children == nullptr || position < 0 || static_cast<std::uint32_t>(position) >= children->size) return nullptr;
  return childIn(children->nodes() + position);
}

LBTreeNode* LBTreeNode::findChild(const char* name) const {
  Children* children = made();
  if (children == nullptr) return nullptr;
  for (std::uint32_t i = 0; i < children->size; ++i) {
    LBTreeNode** slot = children->nodes() + i;
    LBTreeNode* child = load(slot);
    if (isUnmadeWord(wordOf(child))) {
      if (unmadeChildHasName(wordOf(child), name)) return childIn(slot);
    } else if (child->getName() == name) {
      return child;
    }
  }
  return nullptr;
}

LBTreeNode* LBTreeNode::getNextChild() {
  Children* children = made();
  if (children == nullptr || children->cursor >= children->size) return nullptr;
  return childIn(children->nodes() + children->cursor++);
}

LBTreeNodeWrap::~LBTreeNodeWrap() {
  if (ownsObject_) delete object_;
}

LBTreeNodeVisitor::~LBTreeNodeVisitor() = default;
