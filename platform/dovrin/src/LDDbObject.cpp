/*
 * Walks a tree of model objects for a visitor and keeps each object's property list. accept goes
 * through the children, passes over nodes that are not model objects, and calls acceptStart on
 * entering an object and acceptEnd on leaving it; the macro at the end routes both to the visitor
 * method for the object's class. A property is a child that also stands in a separate list, so
 * adding and removing must change both.
 */
#include "dovrin/LDDbObject.h"

#include <cstddef>
#include <memory>
#include <typeinfo>
#include <utility>

#include "LDWalk.h"
#include "dovrin/LDDbObjectVisitor.h"
#include "dovrin/dovrin.h"

LB_DEFINE_CLASS_NAME(LDDbObject, LBTreeNode)
LB_DEFINE_CLASS_NAME(LDDbObjectVisitor, LBTreeNodeVisitor)

LDDbObject::~LDDbObject() = default;
LDDbObjectVisitor::~LDDbObjectVisitor() = default;

namespace {

// Which classes of node are data-model objects, as one walk meets them: a symbol has a few classes
// and many objects, and a dynamic_cast per object would cost more than the visit.
class ModelClasses {
 public:
  // The node must not be null. Types are compared by address, so a second type_info object for one
  // class only costs another cast and slot. Once the 32 slots are taken, further classes are cast
  // each time.
  LDDbObject* modelObject(LBTreeNode* node) {
    const std::type_info* type = &typeid(*node);
    for (std::size_t i = 0; i < count_; ++i) {
      if (seen_[i].type == type) return seen_[i].model ? static_cast<LDDbObject*>(node) : nullptr;
    }
    auto* object = dynamic_cast<LDDbObject*>(node);
    if (count_ < kSize) seen_[count_++] = {type, object != nullptr};
    return object;
  }

 private:
  static constexpr std::size_t kSize = 32;
  struct Seen {
    const std::type_info* type;
    bool model;
  };
  Seen seen_[kSize];
  std::size_t count_ = 0;
};

}  // namespace

LBStatus* LDDbObject::accept(LDDbObjectVisitor* visitor) {
  ModelClasses classes;
  // A visitor that keeps no object past its visit gets temporary views, which leaves the records
  // unmade; for the others getChildAt makes the child for good.
  const bool views = visitor->usesObjectsOnlyDuringVisits();
  dovrin::detail::walkTree(
      *this,
      [&](LDDbObject& parent, int position) -> std::pair<LDDbObject*, bool> {
        const std::uintptr_t word = parent.peekChild(position);
        if (word == 0) return {nullptr, false};
        if (!isUnmadeWord(word)) return {classes.modelObject(reinterpret_cast<LBTreeNode*>(word)), false};
        if (!views) return {classes.modelObject(parent.getChildAt(position)), false};
        // The pointer owns the view until it proves to be a model object, so one that does not is
        // deleted here.
        std::unique_ptr<LBTreeNode> view(parent.makeChildView(word));
        LDDbObject* object = view ? classes.modelObject(view.get()) : nullptr;
        if (object == nullptr) return {nullptr, false};
        view.release();  // the walk deletes it once it has left it
        return {object, true};
      },
      [&](LDDbObject& object) {
        object.acceptStart(visitor);
        // A deferred child is a port display's standard pin shape, and the display has no other child.
        return !object.hasDeferredChild() || visitor->visitsUnmadePinShapes();
      },
      [&](LDDbObject& object) { object.acceptEnd(visitor); });
  return visitor->getStatus();
}

void LDDbObject::addProperty(LDProperty* property) {
  // A property that the tree refuses must not be listed either.
  if (property == nullptr || !addChild(property)) return;
  listedProperties().add(property);
}

bool LDDbObject::removeChild(LBTreeNode* node) {
  if (!LBTreeNode::removeChild(node)) return false;
  // Without this the list would keep a pointer to a node that may be deleted once it is out of the
  // tree.
  if (properties_) properties_->remove(node);
  return true;
}

LBListOb& LDDbObject::listedProperties() {
  if (!properties_) properties_ = std::make_unique<LBListOb>();
  return *properties_;
}

LBListOb* LDDbObject::getPropertyList() {
  // A subclass with properties outside the list, such as LDSymbol with its records, brings the
  // list up to date here.
  completePropertyList();
  return &listedProperties();
}

void LDDbObject::completePropertyList() {}

LDProperty* LDDbObject::findProperty(const char* name) const {
  // A search does not create the list. Of two properties with one name, the earlier in the list is
  // found.
  if (!properties_) return nullptr;
  for (int i = 0; i < properties_->getSize(); ++i) {
    auto* property = static_cast<LDProperty*>(properties_->getAt(i));
    if (property->getName() == name) return property;
  }
  return nullptr;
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
