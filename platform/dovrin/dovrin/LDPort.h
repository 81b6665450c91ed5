#pragma once
#include "dovrin/LDPinShape.h"

// How a pin is shown. A child of its port; its pin shape is its child and is never null.
class DOVRIN_API LDDisplayAttrSymbolPort : public LDDbObject {
 public:
  LDDisplayAttrSymbolPort();
  ~LDDisplayAttrSymbolPort() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  LDPoint2D* getHotSpot() { return &hotSpot_; }
  const LDPoint2D* getHotSpot() const { return &hotSpot_; }
  int getNameLocX() const { return nameLocX_; }
  int getNameLocY() const { return nameLocY_; }
  void setNameLocation(int x, int y) {
    nameLocX_ = x;
    nameLocY_ = y;
  }
  bool isBubbleable() const { return bubbleable_; }
  void setBubbleable(bool bubbleable) { bubbleable_ = bubbleable; }
  bool isBubbled() const { return bubbled_; }
  void setBubbled(bool bubbled) { bubbled_ = bubbled; }
  // The line of the bubble; always present, (0, 0)-(0, 0) until set.
  LDLine2D* getBubbleLine() { return &bubbleLine_; }
  const LDLine2D* getBubbleLine() const { return &bubbleLine_; }
  bool isFilled() const { return filled_; }
  void setFilled(bool filled) { filled_ = filled; }
  int getHeight() const { return height_; }
  void setHeight(int height) { height_ = height; }
  // The pin's length; `unit` 0 gives symbol units, the only unit kept.
  int getPinLength(int unit) const;
  void setPinLength(int length) { pinLength_ = length; }
  // The type objects may be null; each setter takes its object over.
  LBRotation* getRotation() const { return rotation_.get(); }
  void setRotation(LBRotation* rotation) { rotation_.reset(rotation); }
  LBJustification* getJustification() const { return justification_.get(); }
  void setJustification(LBJustification* justification) { justification_.reset(justification); }

  // Never null, and always the display's child. A shape taken out with removeChild belongs to its
  // taker from then on, and the display gets a new standard shape in its place at once: nothing
  // that the host may delete stays reachable from the display.
  LDPinShape* getPinShape() const {
    makeDeferredChild();
    return pinShape_;
  }
  // Takes a shape over as the display's pin shape, in the place of the one before, which is deleted;
  // null and a shape that has a parent are refused.
  void setPinShape(LDPinShape* shape);
  // Taking the pin shape out puts a new standard shape in its place.
  bool removeChild(LBTreeNode* node) override;

 private:
  LDPoint2D hotSpot_;
  int nameLocX_ = 0;
  int nameLocY_ = 0;
  bool bubbleable_ = false;
  bool bubbled_ = false;
  LDLine2D bubbleLine_{0, 0, 0, 0};
  bool filled_ = true;
  int height_ = 41;
  int pinLength_ = 0;
  std::unique_ptr<LBRotation> rotation_;
  std::unique_ptr<LBJustification> justification_;
  // The standard shape most pins keep is made the first time the display's shape or children are
  // looked at: a pin that nothing asks about costs no shape.
  LBTreeNode* makeFirstChild() const override;
  mutable LDPinShape* pinShape_ = nullptr;  // a child, owned through the tree
};

// A connection point of a symbol. Its display comes first among its children, its properties after.
class DOVRIN_API LDPort : public LDDbObject {
 public:
  explicit LDPort(const char* name);
  ~LDPort() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // The port's name; `qualified` (a name with its owner's) is not kept apart and gives the same.
  void getPortName(LBString& out, bool qualified) const;
  // Whether the pin is shown; `inherited` also asks the owner, which has no say here.
  bool isDisplayed(bool inherited) const;
  void setDisplayed(bool displayed) { displayed_ = displayed; }
  // Never null, and always the port's child. A display taken out with removeChild belongs to its
  // taker from then on, and the port gets a new display (with the standard pin shape) in its place
  // at once.
  LDDisplayAttrSymbolPort* getDisplay() const { return display_; }
  // Taking the display out puts a new display in its place.
  bool removeChild(LBTreeNode* node) override;

 private:
  bool displayed_ = true;
  LDDisplayAttrSymbolPort* display_;  // the first child, owned through the tree
};

// A single pin.
class DOVRIN_API LDPortReference : public LDPort {
 public:
  using LDPort::LDPort;
  ~LDPortReference() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};

// A pin that stands for a bundle of signals.
class DOVRIN_API LDPortBundled : public LDPort {
 public:
  using LDPort::LDPort;
  ~LDPortBundled() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};
