#include "arvel/LBTreeNode.h"

#include <algorithm>
#include <mutex>

LB_DEFINE_CLASS_NAME(LBTreeNode, LBObject)
LB_DEFINE_CLASS_NAME(LBTreeNodeWrap, LBTreeNode)
LB_DEFINE_CLASS_NAME(LBTreeNodeVisitor, LBObject)

namespace {
// Deferred children are made seldom and quickly: one lock for all nodes is enough.
std::mutex deferredChildren;
}  // namespace

LBTreeNode::~LBTreeNode() {
  delete name_;
  Children* children = children_.load(std::memory_order_relaxed);
  if (children == nullptr || children == deferred()) return;
  // Delete the subtree without recursion, so that a deep tree cannot exhaust the stack: every node
  // hands its children to the work list before it is deleted.
  std::vector<LBTreeNode*> pending;
  pending.swap(children->nodes);
  delete children;
  children_.store(nullptr, std::memory_order_relaxed);
  while (!pending.empty()) {
    LBTreeNode* node = pending.back();
    pending.pop_back();
    Children* below = node->children_.load(std::memory_order_relaxed);
    if (below != nullptr && below != deferred()) {
      pending.insert(pending.end(), below->nodes.begin(), below->nodes.end());
      below->nodes.clear();
    }
    delete node;
  }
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

void LBTreeNode::deferFirstChild() {
  if (children_.load(std::memory_order_relaxed) == nullptr) children_.store(deferred(), std::memory_order_relaxed);
}

LBTreeNode* LBTreeNode::makeFirstChild() const {
  return nullptr;
}

LBTreeNode::Children* LBTreeNode::makeDeferred() const {
  const std::lock_guard<std::mutex> lock(deferredChildren);
  Children* children = children_.load(std::memory_order_acquire);
  if (children != deferred()) return children;
  // The child and whatever the node records of it are written before the children are published.
  children = nullptr;
  if (LBTreeNode* first = makeFirstChild()) {
    children = new Children();
    children->nodes.push_back(first);
    first->parent_ = const_cast<LBTreeNode*>(this);
  }
  children_.store(children, std::memory_order_release);
  return children;
}

bool LBTreeNode::addChild(LBTreeNode* node, int mode, int index) {
  if (node == nullptr || node->parent_ != nullptr || mode != 1 || node == this) return false;
  // Only a node with children can be one of our ancestors; a new leaf needs no walk up the tree,
  // nor does a node whose only child is still deferred (it will be a new node).
  const Children* below = node->children_.load(std::memory_order_acquire);
  if (below != nullptr && below != deferred() && !below->nodes.empty()) {
    for (const LBTreeNode* up = parent_; up != nullptr; up = up->parent_) {
      if (up == node) return false;
    }
  }
  Children* children = made();
  if (children == nullptr) {
    children = new Children();
    children_.store(children, std::memory_order_release);
  }
  std::vector<LBTreeNode*>& nodes = children->nodes;
  node->parent_ = this;
  if (index < 0 || index >= static_cast<int>(nodes.size())) {
    nodes.push_back(node);
  } else {
    nodes.insert(nodes.begin() + index, node);
    if (children->cursor > static_cast<std::size_t>(index)) ++children->cursor;
  }
  return true;
}

bool LBTreeNode::removeChild(LBTreeNode* node) {
  Children* children = made();
  if (children == nullptr) return false;
  std::vector<LBTreeNode*>& nodes = children->nodes;
  auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return false;
  std::size_t index = static_cast<std::size_t>(it - nodes.begin());
  nodes.erase(it);
  if (children->cursor > index) --children->cursor;
  node->parent_ = nullptr;
  return true;
}

LBTreeNode* LBTreeNode::getChildAt(int position) const {
  const Children* children = made();
  if (children == nullptr || position < 0 || position >= static_cast<int>(children->nodes.size())) return nullptr;
  return children->nodes[static_cast<std::size_t>(position)];
}

LBTreeNode* LBTreeNode::findChild(const char* name) const {
  const Children* children = made();
  if (children == nullptr) return nullptr;
  for (LBTreeNode* child : children->nodes) {
    if (child->getName() == name) return child;
  }
  return nullptr;
}

LBTreeNode* LBTreeNode::getNextChild() {
  Children* children = made();
  if (children == nullptr || children->cursor >= children->nodes.size()) return nullptr;
  return children->nodes[children->cursor++];
}

LBTreeNodeWrap::~LBTreeNodeWrap() {
  if (ownsObject_) delete object_;
}

LBTreeNodeVisitor::~LBTreeNodeVisitor() = default;
