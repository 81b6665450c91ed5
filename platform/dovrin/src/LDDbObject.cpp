#include "dovrin/LDDbObject.h"

#include "dovrin/LDDbObjectVisitor.h"
#include "dovrin/dovrin.h"

LB_DEFINE_CLASS_NAME(LDDbObject, LBTreeNode)
LB_DEFINE_CLASS_NAME(LDDbObjectVisitor, LBTreeNodeVisitor)

LDDbObject::~LDDbObject() = default;
LDDbObjectVisitor::~LDDbObjectVisitor() = default;

LBStatus* LDDbObject::accept(LDDbObjectVisitor* visitor) {
  acceptStart(visitor);
  for (int i = 0; i < getChildCount(); ++i) {
    if (auto* child = dynamic_cast<LDDbObject*>(getChildAt(i))) child->accept(visitor);
  }
  acceptEnd(visitor);
  return visitor->getStatus();
}

void LDDbObject::addProperty(LDProperty* property) {
  if (property == nullptr || !addChild(property)) return;
  getPropertyList()->add(property);
}

bool LDDbObject::removeChild(LBTreeNode* node) {
  if (!LBTreeNode::removeChild(node)) return false;
  if (properties_) properties_->remove(node);
  return true;
}

LBListOb* LDDbObject::getPropertyList() {
  if (!properties_) properties_ = std::make_unique<LBListOb>();
  return properties_.get();
}

void LDDbObject::getProperty(const char* name, LDProperty*& found) const {
  found = nullptr;
  if (!properties_) return;
  for (int i = 0; i < properties_->getSize(); ++i) {
    auto* property = static_cast<LDProperty*>(properties_->getAt(i));
    if (property->getName() == name) {
      found = property;
      return;
    }
  }
}

// The table gives every class its default visits and its accept dispatch.
#define LD_VISIT_CLASS(Class)                                \
  LBStatus* LDDbObjectVisitor::visit##Class(Class*) {        \
    return getStatus();                                      \
  }                                                          \
  LBStatus* LDDbObjectVisitor::visitStart##Class(Class*) {   \
    return getStatus();                                      \
  }                                                          \
  LBStatus* Class::acceptStart(LDDbObjectVisitor* visitor) { \
    return visitor->visitStart##Class(this);                 \
  }                                                          \
  LBStatus* Class::acceptEnd(LDDbObjectVisitor* visitor) {   \
    return visitor->visit##Class(this);                      \
  }
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS
