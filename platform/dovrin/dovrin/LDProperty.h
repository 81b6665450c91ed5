#pragma once
#include "dovrin/LDGraphics.h"

// Which parts of a property a display shows, in slot 0 (getTypeId(0)).
class DOVRIN_API LDPropVisibility : public LBType {
 public:
  enum Visibility { kHidden = 0, kValueOnly = 1, kNameOnly = 2, kNameAndValue = 3 };

  explicit LDPropVisibility(int visibility = kNameAndValue) { setTypeId(0, visibility, nullptr); }
  ~LDPropVisibility() override;

  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;
};

// How a property is shown: location, text attributes and visibility. A child of its property.
class DOVRIN_API LDDisplayAttrProperty : public LDDbObject {
 public:
  LDDisplayAttrProperty() = default;
  ~LDDisplayAttrProperty() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  void getLocation(LDPoint2D& location) const { location.set(locationX_, locationY_); }
  void setLocation(int x, int y) {
    locationX_ = x;
    locationY_ = y;
  }
  // The type objects may be null; each setter takes its object over.
  LBRotation* getRotation() const { return rotation_.get(); }
  void setRotation(LBRotation* rotation) { rotation_.reset(rotation); }
  LBJustification* getJustification() const { return justification_.get(); }
  void setJustification(LBJustification* justification) { justification_.reset(justification); }
  LBColor* getColor() const { return color_.get(); }
  void setColor(LBColor* color) { color_.reset(color); }
  int getCharHeight() const { return charHeight_; }
  void setCharHeight(int height) { charHeight_ = height; }
  // A parameter property: its value is a parameter of the symbol.
  bool isParameter() const { return parameter_; }
  void setParameter(bool parameter) { parameter_ = parameter; }
  // Never null.
  LDPropVisibility* getPropVisibility() { return &visibility_; }
  const LDPropVisibility* getPropVisibility() const { return &visibility_; }

 private:
  int locationX_ = 0;
  int locationY_ = 0;
  std::unique_ptr<LBRotation> rotation_;
  std::unique_ptr<LBJustification> justification_;
  std::unique_ptr<LBColor> color_;
  int charHeight_ = 0;
  bool parameter_ = false;
  LDPropVisibility visibility_;
};

// A named value of a symbol or a port. Its display, when it has one, is its child.
class DOVRIN_API LDProperty : public LDDbObject {
 public:
  LDProperty(const char* name, const char* value) : LDDbObject(name), value_(value) {}
  ~LDProperty() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // The value's length in characters; 0 for an empty value.
  int getLength() const { return value_.getLength(); }
  void getValue(LBString& out) const { out = value_; }
  const LBString& getValue() const { return value_; }
  void setValue(const char* value) { value_ = value; }
  // Null when the property is not displayed.
  LDDisplayAttrProperty* getDisplayAttr() const { return display_; }
  // Takes the display over as the property's child, replacing (and deleting) any earlier one still
  // among its children; a display that has a parent is refused.
  void setDisplayAttr(LDDisplayAttrProperty* display);
  // Taking the display out leaves the property without one.
  bool removeChild(LBTreeNode* node) override;

 private:
  LBString value_;
  LDDisplayAttrProperty* display_ = nullptr;  // a child, owned through the tree
};
