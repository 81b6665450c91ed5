#include "arvel/LBType.h"

#include <algorithm>
#include <climits>

#include "arvel/LBString.h"

LBType::~LBType() = default;
LBLineStyle::~LBLineStyle() = default;

LB_DEFINE_CLASS_NAME(LBType, LBObject)
LB_DEFINE_CLASS_NAME(LBColor, LBType)
LB_DEFINE_CLASS_NAME(LBLineWidth, LBType)
LB_DEFINE_CLASS_NAME(LBJustification, LBType)
LB_DEFINE_CLASS_NAME(LBRotation, LBType)
LB_DEFINE_CLASS_NAME(LBLineStyle, LBObject)

LBRotation::LBRotation(int slot, int quarterTurns) {
  long long degrees = static_cast<long long>(quarterTurns) * 90;
  setTypeId(slot, static_cast<int>(std::clamp<long long>(degrees, INT_MIN, INT_MAX)), nullptr);
}

int LBType::getTypeId(int slot) const {
  return slot >= 0 && slot < kSlots ? ids_[slot] : 0;
}

LBStatus* LBType::setTypeId(int slot, int id, LBStatus* status) {
  if (slot >= 0 && slot < kSlots) ids_[slot] = id;
  return status;
}
