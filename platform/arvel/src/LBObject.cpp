#include "arvel/LBObject.h"

#include <cstring>

#include "arvel/LBString.h"

namespace arvel {
bool sameClassName(const char* name, const char* className) {
  return name != nullptr && std::strcmp(name, className) == 0;
}
}  // namespace arvel

LBObject::~LBObject() = default;

LBString* LBObject::getClassName() const {
  static LBString className("LBObject");
  return &className;
}

bool LBObject::isKindOf(const char* name) const {
  return arvel::sameClassName(name, "LBObject");
}

LBString* LBObject::getObjectKey() const {
  return nullptr;
}
bool LBObject::isEqual(const LBObject* other) const {
  return other == this;
}
LBObject* LBObject::mergeObj(LBObject*) {
  return nullptr;
}
LBObject* LBObject::clone() const {
  return nullptr;
}
LBObject* LBObject::getIntersectionWith(const LBObject*) const {
  return nullptr;
}
LBObject* LBObject::getUnionWith(const LBObject*) const {
  return nullptr;
}
LBStatus* LBObject::serializeXML(LBListString*, LBStatus* status) const {
  return status;
}

LBString* LBObject::toString(LBString* out) const {
  if (out != nullptr) *out = *getClassName();
  return out;
}

bool LBObject::lock() {
  return true;
}
bool LBObject::unlock() {
  return true;
}
void LBObject::attachObserver(LBObject*) {}
void LBObject::detachObserver(LBObject*) {}
void LBObject::notifyObservers() {}
void LBObject::update(LBObject*) {}

LB_DEFINE_CLASS_NAME(LBStatus, LBObject)
