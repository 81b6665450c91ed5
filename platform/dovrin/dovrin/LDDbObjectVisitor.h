#pragma once
#include "arvel/LBTreeNode.h"
#include "dovrin/LDDbObject.h"

// A walk over the symbol data model. For every class of the data model there is a pair of visits:
// visitStart<Class> when a walk enters an object and visit<Class> when it leaves it. Each visit
// that a visitor does not override does nothing and returns the status.
class DOVRIN_API LDDbObjectVisitor : public LBTreeNodeVisitor {
 public:
  LDDbObjectVisitor(LBStatus* status, LBListString* list) : LBTreeNodeVisitor(status, list) {}
  ~LDDbObjectVisitor() override;

  LB_DECLARE_CLASS_NAME();

  // False for a visitor that does nothing with a pin shape: a walk then passes over the standard
  // shapes of port displays that nothing has asked for, instead of making them to visit.
  virtual bool visitsUnmadePinShapes() const { return true; }

#define LD_VISIT_CLASS(Class) virtual LBStatus* visit##Class(Class* object);
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS
#define LD_VISIT_CLASS(Class) virtual LBStatus* visitStart##Class(Class* object);
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS
};
