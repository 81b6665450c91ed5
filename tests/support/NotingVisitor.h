#pragma once

#include "dovrin/dovrin.h"

// A walk over the data model in which every visit is handed to `note` as "start <Class>" or
// "end <Class>" with its object; each test's visitor says what it notes of them.
class NotingVisitor : public LDDbObjectVisitor {
 public:
  using LDDbObjectVisitor::LDDbObjectVisitor;

#define LD_VISIT_CLASS(Class)                           \
  LBStatus* visitStart##Class(Class* object) override { \
    return note("start " #Class, object);               \
  }                                                     \
  LBStatus* visit##Class(Class* object) override {      \
    return note("end " #Class, object);                 \
  }
#include "dovrin/LDVisitTable.def"
#undef LD_VISIT_CLASS

 protected:
  virtual LBStatus* note(const char* what, LBTreeNode* object) = 0;
};
