#include "arvel/LBTreeNode.h"

#include <algorithm>

LB_DEFINE_CLASS_NAME(LBTreeNode, LBObject)
LB_DEFINE_CLASS_NAME(LBTreeNodeWrap, LBTreeNode)
LB_DEFINE_CLASS_NAME(LBTreeNodeVisitor, LBObject)

LBTreeNode::~LBTreeNode() {
  // Delete the subtree without recursion, so that a deep tree cannot exhaust the stack: every node
  // hands its children to the work list before it is deleted.
  if (children_.empty()) return;
  std::vector<LBTreeNode*> pending;
  pending.swap(children_);
  while (!pending.empty()) {
    LBTreeNode* node = pending.back();
    pending.pop_back();
    pending.insert(pending.end(), node->children_.begin(), node->children_.end());
    node->children_.clear();
    delete node;
  }
}

bool LBTreeNode::addChild(LBTreeNode* node, int mode, int index) {
  if (node == nullptr || node->parent_ != nullptr || mode != 1 || node == this) return false;
  // Only a node with children can be one of our ancestors; a new leaf needs no walk up the tree.
  if (!node->children_.empty()) {
    for (const LBTreeNode* up = parent_; up != nullptr; up = up->parent_) {
      if (up == node) return false;
    }
  }
  node->parent_ = this;
  if (index < 0 || index >= getChildCount()) {
    children_.push_back(node);
  } else {
    children_.insert(children_.begin() + index, node);
    if (childCursor_ > static_cast<std::size_t>(index)) ++childCursor_;
  }
  return true;
}

bool LBTreeNode::removeChild(LBTreeNode* node) {
  auto it = std::find(children_.begin(), children_.end(), node);
  if (it == children_.end()) return false;
  std::size_t index = static_cast<std::size_t>(it - children_.begin());
  children_.erase(it);
  if (childCursor_ > index) --childCursor_;
  node->parent_ = nullptr;
  return true;
}

LBTreeNode* LBTreeNode::getChildAt(int position) const {
  if (position < 0 || position >= getChildCount()) return nullptr;
  return children_[static_cast<std::size_t>(position)];
}

LBTreeNode* LBTreeNode::findChild(const char* name) const {
  for (LBTreeNode* child : children_) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

LBTreeNode* LBTreeNode::getNextChild() {
  if (childCursor_ >= children_.size()) return nullptr;
  return children_[childCursor_++];
}

LBTreeNodeWrap::~LBTreeNodeWrap() {
  if (ownsObject_) delete object_;
}

LBTreeNodeVisitor::~LBTreeNodeVisitor() = default;
