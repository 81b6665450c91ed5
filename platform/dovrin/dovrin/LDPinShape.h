#pragma once
#include "dovrin/LDGraphics.h"

// The graphic of a pin, or a custom shape: its graphics are its children, in the order added. Read
// from pin-shape and custom-shape templates, which also give its header values.
class DOVRIN_API LDPinShape : public LDDbObject {
 public:
  // A shape of the given name; a new port's shape is the standard "Line" shape of type "PinShape".
  explicit LDPinShape(const char* name = "Line", const char* shapeType = "PinShape");
  ~LDPinShape() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // True for the names of the shapes every library provides (compared ignoring case): "Line",
  // "Dot", "Clock", "DotClock", "Short", "ShortDot", "ShortClock", "ShortDotClock" and "ZeroLength".
  static bool isStandardShape(const char* name);

  // The logical path of the shape's template, without its extension.
  LBString& getShapePath() { return shapePath_; }
  const LBString& getShapePath() const { return shapePath_; }
  const LBString& getShapeType() const { return shapeType_; }
  void setShapeType(const char* type) { shapeType_ = type; }
  const LBString& getOrientation() const { return orientation_; }
  void setOrientation(const char* orientation) { orientation_ = orientation; }
  const LBString& getAllignment() const { return allignment_; }
  void setAllignment(const char* allignment) { allignment_ = allignment; }

  // Takes a graphic over and appends it as the last child; one that already has a parent is refused
  // and left to its owner.
  virtual void addGraphic(LDGraphic* graphic);
  // Copies the rectangle's corners.
  virtual void setOriginalBoundingBox(const LDRectangle& box);
  const LDRectangle& getOriginalBoundingBox() const { return originalBoundingBox_; }

  LDPoint2D headerPointOne;
  LDPoint2D headerPointTwo;
  LDPoint2D pinNumberLocation;
  LBString headerText;

 private:
  LBString shapePath_;
  LBString shapeType_;
  LBString orientation_;
  LBString allignment_;
  LDRectangle originalBoundingBox_;
};
