#include "arvel/LBType.h"

#include "arvel/LBString.h"

LBType::~LBType() = default;
LBLineStyle::~LBLineStyle() = default;

LB_DEFINE_CLASS_NAME(LBType, LBObject)
LB_DEFINE_CLASS_NAME(LBColor, LBType)
LB_DEFINE_CLASS_NAME(LBLineWidth, LBType)
LB_DEFINE_CLASS_NAME(LBJustification, LBType)
LB_DEFINE_CLASS_NAME(LBRotation, LBType)
LB_DEFINE_CLASS_NAME(LBLineStyle, LBObject)

int LBType::getTypeId(int slot) const { return slot >= 0 && slot < kSlots ? ids_[slot] : 0; }

LBStatus* LBType::setTypeId(int slot, int id, LBStatus* status) {
  if (slot >= 0 && slot < kSlots) ids_[slot] = id;
  return status;
}
