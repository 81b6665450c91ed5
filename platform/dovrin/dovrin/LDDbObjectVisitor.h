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
  // True for a visitor that uses an object only from its start visit to its end visit: it keeps no
  // pointer to the object, or to anything the object holds, beyond its end visit, and changes
  // nothing in the tree it walks. A walk then shows it the unmade objects of a compact symbol (see
  // LDSymbol) as views made for their visit and deleted after it, and they stay unmade. A visitor
  // that says false (the default) is shown the objects themselves: the walk makes them for good,
  // so that whatever it keeps of them stays valid.
  virtual bool usesObjectsOnlyDuringVisits() const { return false; }

#define LD_VISIT_CLASS(Class) virtual LBStatus* visit##Class(Class* object);
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS
#define LD_VISIT_CLASS(Class) virtual LBStatus* visitStart##Class(Class* object);
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS
};
