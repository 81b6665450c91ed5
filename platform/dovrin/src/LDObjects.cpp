/*
 * Implements the parts of a symbol and keeps their pointers to special children in step with the
 * tree. A port has a display and the display has a pin shape; taking either out puts a fresh one
 * in the same place, so the owner is not left without it. A property's display is optional and is
 * simply cleared when it is removed.
 */
#include "dovrin/LDSymbol.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dovrin/LDUtil.h"

LB_DEFINE_CLASS_NAME(LDSymbolBody, LBObject)
LB_DEFINE_CLASS_NAME(LDDisplayAttrSymbol, LDDbObject)
LB_DEFINE_CLASS_NAME(LDSymbol, LDDbObject)
LB_DEFINE_CLASS_NAME(LDPinShape, LDDbObject)
LB_DEFINE_CLASS_NAME(LDDisplayAttrSymbolPort, LDDbObject)
LB_DEFINE_CLASS_NAME(LDPort, LDDbObject)
LB_DEFINE_CLASS_NAME(LDPortReference, LDPort)
LB_DEFINE_CLASS_NAME(LDPortBundled, LDPort)
LB_DEFINE_CLASS_NAME(LDPropVisibility, LBType)
LB_DEFINE_CLASS_NAME(LDDisplayAttrProperty, LDDbObject)
LB_DEFINE_CLASS_NAME(LDProperty, LDDbObject)

void LDSymbolBody::getOutlineRect(LDRectangle* rectangle) const {
  // Passing false keeps the corners in the order in which they were set.
  if (rectangle != nullptr) rectangle->setRect(x1_, y1_, x2_, y2_, false);
}

void LDSymbolBody::setOutlineRect(int x1, int y1, int x2, int y2) {
  x1_ = x1;
  y1_ = y1;
  x2_ = x2;
  y2_ = y2;
}

LDDisplayAttrSymbol::~LDDisplayAttrSymbol() = default;

int LDSymbol::getFixedSize(int) const {
  return fixedSize_;
}

LDPinShape::LDPinShape(const char* name, const char* shapeType) : LDDbObject(name), shapeType_(shapeType) {}
LDPinShape::~LDPinShape() = default;

bool LDPinShape::isStandardShape(const char* name) {
  static const char* const kStandardShapes[] = {
      "Line", "Dot", "Clock", "DotClock", "Short", "ShortDot", "ShortClock", "ShortDotClock", "ZeroLength"};
  if (name == nullptr) return false;
  // Letter case is ignored, so "dotclock" counts as a standard shape.
  return std::any_of(std::begin(kStandardShapes), std::end(kStandardShapes),
                     [&](const char* standard) { return arvel::equalsNoCase(standard, name); });
}

// A graphic that addChild refuses already belongs to a tree (or holds this shape): deleting it
// would free what another owner still holds.
void LDPinShape::addGraphic(LDGraphic* graphic) {
  if (graphic != nullptr) addChild(graphic);
}

void LDPinShape::setOriginalBoundingBox(const LDRectangle& box) {
  originalBoundingBox_.setRect(box.x1, box.y1, box.x2, box.y2, false);
}

LDDisplayAttrSymbolPort::LDDisplayAttrSymbolPort() {
  // The pin shape is made by makeFirstChild when it is first needed, so the methods below call
  // makeDeferredChild before they use pinShape_.
  deferFirstChild();
}

LBTreeNode* LDDisplayAttrSymbolPort::makeFirstChild() const {
  pinShape_ = new LDPinShape();
  return pinShape_;
}
LDDisplayAttrSymbolPort::~LDDisplayAttrSymbolPort() = default;

int LDDisplayAttrSymbolPort::getPinLength(int) const {
  return pinLength_;
}

namespace {

int positionOf(const LBTreeNode& parent, const LBTreeNode* child) {
  for (int i = 0; i < parent.getChildCount(); ++i) {
    if (parent.getChildAt(i) == child) return i;
  }
  return -1;
}

// Takes the held child out of `parent` and puts `replacement` in its place. The replacement is made before
// anything changes, so that running out of memory leaves the tree as it was; putting it in needs
// no memory, since taking the old child out left room.
template <class Child>
bool replaceChild(LDDbObject& parent, Child*& held, std::unique_ptr<Child> replacement) {
  const int at = positionOf(parent, held);
  // The base version is called by name because the removeChild overrides call this function, and
  // going through them would never end.
  if (at < 0 || !parent.LDDbObject::removeChild(held)) return false;
  // held refers to the owner's own member, so this line redirects pinShape_ or display_ to the new
  // child.
  held = replacement.get();
  parent.addChild(replacement.release(), 1, at);  // the parent owns it from here
  return true;
}

}  // namespace

void LDDisplayAttrSymbolPort::setPinShape(LDPinShape* shape) {
  // The old shape must exist as a child before its position can be found.
  makeDeferredChild();
  // A shape that has a parent belongs to another tree and would end up with two owners.
  if (shape == nullptr || shape == pinShape_ || shape->getParent() != nullptr) return;
  // Putting an ancestor of this display below it would close the tree into a loop.
  for (const LBTreeNode* up = this; up != nullptr; up = up->getParent()) {
    if (up == shape) return;
  }
  LDPinShape* old = pinShape_;
  // The old shape is deleted only after the swap has worked, because until then the display still
  // uses it.
  if (replaceChild(*this, pinShape_, std::unique_ptr<LDPinShape>(shape))) delete old;
}

bool LDDisplayAttrSymbolPort::removeChild(LBTreeNode* node) {
  makeDeferredChild();
  if (node == nullptr || node != pinShape_) return LDDbObject::removeChild(node);
  // The removed shape is not deleted here, unlike in setPinShape; a default one takes its place.
  return replaceChild(*this, pinShape_, std::make_unique<LDPinShape>());
}

LDPort::LDPort(const char* name) : LDDbObject(name), display_(new LDDisplayAttrSymbolPort()) {
  // The tree owns the display from here on, and display_ only points to it.
  addChild(display_);
}
LDPort::~LDPort() = default;

bool LDPort::removeChild(LBTreeNode* node) {
  if (node == nullptr || node != display_) return LDDbObject::removeChild(node);
  // The settings of the former display leave with it, since the new one starts from its defaults.
  return replaceChild(*this, display_, std::make_unique<LDDisplayAttrSymbolPort>());
}
LDPortReference::~LDPortReference() = default;
LDPortBundled::~LDPortBundled() = default;

void LDPort::getPortName(LBString& out, bool) const {
  out = getName();
}
bool LDPort::isDisplayed(bool) const {
  return displayed_;
}

LDPropVisibility::~LDPropVisibility() = default;

LBObject* LDPropVisibility::clone() const {
  return new LDPropVisibility(*this);
}
LDDisplayAttrProperty::~LDDisplayAttrProperty() = default;
LDProperty::~LDProperty() = default;

void LDProperty::setDisplayAttr(LDDisplayAttrProperty* display) {
  if (display == nullptr || display == display_ || display->getParent() != nullptr) return;
  if (display_ != nullptr) {
    // The pointer is saved because removeChild sets display_ to null, and the delete still needs
    // it.
    LDDisplayAttrProperty* old = display_;
    removeChild(old);
    delete old;
  }
  display_ = display;
  addChild(display);
}

bool LDProperty::removeChild(LBTreeNode* node) {
  if (!LDDbObject::removeChild(node)) return false;
  // Cleared so that it does not point to a node outside the tree. Unlike a port, a property gets
  // no replacement.
  if (node == display_) display_ = nullptr;
  return true;
}
