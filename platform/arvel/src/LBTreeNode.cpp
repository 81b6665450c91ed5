#include "arvel/LBTreeNode.h"

#include <algorithm>

LB_DEFINE_CLASS_NAME(LBTreeNode, LBObject)
LB_DEFINE_CLASS_NAME(LBTreeNodeWrap, LBTreeNode)
LB_DEFINE_CLASS_NAME(LBTreeNodeVisitor, LBObject)

LBTreeNode::~LBTreeNode() {
  if (!children_) return;
  // Delete the subtree without recursion, so that a deep tree cannot exhaust the stack: every node
  // hands its children to the work list before it is deleted.
  std::vector<LBTreeNode*> pending;
  pending.swap(children_->nodes);
  while (!pending.empty()) {
    LBTreeNode* node = pending.back();
    pending.pop_back();
    if (node->children_) {
      pending.insert(pending.end(), node->children_->nodes.begin(), node->children_->nodes.end());
      node->children_->nodes.clear();
    }
    delete node;
  }
}

bool LBTreeNode::addChild(LBTreeNode* node, int mode, int index) {
  if (node == nullptr || node->parent_ != nullptr || mode != 1 || node == this) return false;
  // Only a node with children can be one of our ancestors; a new leaf needs no walk up the tree.
  if (node->getChildCount() > 0) {
    for (const LBTreeNode* up = parent_; up != nullptr; up = up->parent_) {
      if (up == node) return false;
    }
  }
  if (!children_) children_ = std::make_unique<Children>();
  std::vector<LBTreeNode*>& nodes = children_->nodes;
  node->parent_ = this;
  if (index < 0 || index >= getChildCount()) {
    nodes.push_back(node);
  } else {
    nodes.insert(nodes.begin() + index, node);
    if (children_->cursor > static_cast<std::size_t>(index)) ++children_->cursor;
  }
  return true;
}

bool LBTreeNode::removeChild(LBTreeNode* node) {
  if (!children_) return false;
  std::vector<LBTreeNode*>& nodes = children_->nodes;
  auto it = std::find(nodes.begin(), nodes.end(), node);
  if (it == nodes.end()) return false;
  std::size_t index = static_cast<std::size_t>(it - nodes.begin());
  nodes.erase(it);
  if (children_->cursor > index) --children_->cursor;
  node->parent_ = nullptr;
  return true;
}

LBTreeNode* LBTreeNode::getChildAt(int position) const {
  if (position < 0 || position >= getChildCount()) return nullptr;
  return children_->nodes[static_cast<std::size_t>(position)];
}

LBTreeNode* LBTreeNode::findChild(const char* name) const {
  if (!children_) return nullptr;
  for (LBTreeNode* child : children_->nodes) {
    if (child->name_ == name) return child;
  }
  return nullptr;
}

LBTreeNode* LBTreeNode::getNextChild() {
  if (!children_ || children_->cursor >= children_->nodes.size()) return nullptr;
  return children_->nodes[children_->cursor++];
}

LBTreeNodeWrap::~LBTreeNodeWrap() {
  if (ownsObject_) delete object_;
}

LBTreeNodeVisitor::~LBTreeNodeVisitor() = default;
