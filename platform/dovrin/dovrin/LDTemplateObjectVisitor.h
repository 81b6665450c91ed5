#pragma once
#include "arvel/LBTreeNode.h"
#include "dovrin/LDSymbolTemplate.h"

// A walk over a symbol template. For every template class there is a pair of visits:
// visitStart<Class> when a walk enters an object and visit<Class> when it leaves it. Each visit
// that a visitor does not override does nothing and returns the status.
class DOVRIN_API LDTemplateObjectVisitor : public LBTreeNodeVisitor {
 public:
  LDTemplateObjectVisitor(LBStatus* status, LBListString* list) : LBTreeNodeVisitor(status, list) {}
  ~LDTemplateObjectVisitor() override;

  LB_DECLARE_CLASS_NAME();

#define LD_TEMPLATE_CLASS(Class, TextCount) virtual LBStatus* visit##Class(Class* object);
#include "dovrin/LDTemplateVisitTable.def"
#undef LD_TEMPLATE_CLASS
#define LD_TEMPLATE_CLASS(Class, TextCount) virtual LBStatus* visitStart##Class(Class* object);
#include "dovrin/LDTemplateVisitTable.def"
#undef LD_TEMPLATE_CLASS
};
