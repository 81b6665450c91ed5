/*
 * Small cloneable value types; LBType keeps integer ids in a fixed table addressed by slot, and
 * LBRotation stores its angle there in degrees.
 */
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

#define LB_DEFINE_VALUE_CLONE(Class) \
  LBObject* Class::clone() const {   \
    return new Class(*this);         \
  }
LB_DEFINE_VALUE_CLONE(LBType)
LB_DEFINE_VALUE_CLONE(LBColor)
LB_DEFINE_VALUE_CLONE(LBLineWidth)
LB_DEFINE_VALUE_CLONE(LBJustification)
LB_DEFINE_VALUE_CLONE(LBRotation)
LB_DEFINE_VALUE_CLONE(LBLineStyle)
#undef LB_DEFINE_VALUE_CLONE

LBRotation::LBRotation(int slot, int quarterTurns) {
  // Multiplied in 64 bits and then clamped: 3 turns give 270, while 30000000 turns would give
  // 2700000000 and are held at INT_MAX.
  long long degrees = static_cast<long long>(quarterTurns) * 90;
  setTypeId(slot, static_cast<int>(std::clamp<long long>(degrees, INT_MIN, INT_MAX)), nullptr);
}

int LBType::getTypeId(int slot) const {
  return slot >= 0 && slot < kSlots ? ids_[slot] : 0;
}

LBStatus* LBType::setTypeId(int slot, int id, LBStatus* status) {
  // An id for a slot out of range is dropped, and getTypeId reads such a slot as 0.
  if (slot >= 0 && slot < kSlots) ids_[slot] = id;
  return status;
}
