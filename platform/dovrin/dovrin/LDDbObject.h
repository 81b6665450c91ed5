#pragma once
#include <memory>

#include "arvel/LBTreeNode.h"
#include "dovrin/DovrinExport.h"

class LDDbObjectVisitor;
class LDProperty;

#define LD_VISIT_CLASS(Class) class Class;
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS

// Declares, inside a class body, the class's part of accept: the start and end visit of its kind.
#define LD_DECLARE_VISITS()                                   \
  LBStatus* acceptStart(LDDbObjectVisitor* visitor) override; \
  LBStatus* acceptEnd(LDDbObjectVisitor* visitor) override

// An object of the symbol data model: a tree node whose children it owns, in order. Properties are
// children too, and are also listed in the object's property list, which follows every removal.
class DOVRIN_API LDDbObject : public LBTreeNode {
 public:
  LDDbObject() = default;
  explicit LDDbObject(const char* name) : LBTreeNode(name) {}
  ~LDDbObject() override;

  LB_DECLARE_CLASS_NAME();

  // The walk of a visitor: the start visit of this object's class, the children in order (those
  // that are data-model objects), then the end visit. Returns the visitor's status. The walk keeps
  // its own stack, so a tree of any depth is walked.
  LBStatus* accept(LDDbObjectVisitor* visitor);
  virtual LBStatus* acceptStart(LDDbObjectVisitor* visitor) = 0;
  virtual LBStatus* acceptEnd(LDDbObjectVisitor* visitor) = 0;

  // Appends a property as the last child and to the property list; the object owns it.
  void addProperty(LDProperty* property);
  // A property taken out leaves the property list too.
  bool removeChild(LBTreeNode* node) override;
  // The first property of that exact name, or null in `found`.
  void getProperty(const char* name, LDProperty*& found) const { found = findProperty(name); }
  // The properties in the order they were added; never null. The list does not own them.
  LBListOb* getPropertyList();

 protected:
  // The list as it stands, made when needed.
  LBListOb& listedProperties();
  const LBListOb* listedPropertiesIfAny() const { return properties_.get(); }
  // For a class that keeps some properties out of the list until it is asked for (a compact symbol):
  // puts them in, in their order. Nothing by default.
  virtual void completePropertyList();
  virtual LDProperty* findProperty(const char* name) const;

 private:
  // Made with the first property or the first call of getPropertyList: most objects of a symbol
  // (graphics, displays, the points inside them) never have one.
  std::unique_ptr<LBListOb> properties_;
};
