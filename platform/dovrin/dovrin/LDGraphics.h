#pragma once
#include <memory>

#include "arvel/LBType.h"
#include "dovrin/LDDbObject.h"

// A drawable object. It owns the colour, line style and line width given to it; each may be null.
class DOVRIN_API LDGraphic : public LDDbObject {
 public:
  explicit LDGraphic(LBColor* color = nullptr, LBLineStyle* style = nullptr, LBLineWidth* width = nullptr);
  ~LDGraphic() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // The nearest integer, halves away from zero; NaN gives 0 and values beyond the 32-bit range
  // saturate.
  static int round(double value);

  LBColor* getColor() const { return color_.get(); }
  LBLineStyle* getLineStyle() const { return style_.get(); }
  LBLineWidth* getLineWidth() const { return width_.get(); }
  // Each replaces (and deletes) the object held before.
  void setColor(LBColor* color) { color_.reset(color); }
  void setLineStyle(LBLineStyle* style) { style_.reset(style); }
  void setLineWidth(LBLineWidth* width) { width_.reset(width); }

 private:
  std::unique_ptr<LBColor> color_;
  std::unique_ptr<LBLineStyle> style_;
  std::unique_ptr<LBLineWidth> width_;
};

class DOVRIN_API LDPoint2D : public LDGraphic {
 public:
  explicit LDPoint2D(int x = 0, int y = 0) : x_(x), y_(y) {}
  ~LDPoint2D() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
  // A point of its own with the same coordinates and copies of the colour, style and width; a
  // polygon's points are copied this way when an owning list of them is copied.
  LBObject* clone() const override;

  int getX() const { return x_; }
  int getY() const { return y_; }
  void setX(int x) { x_ = x; }
  void setY(int y) { y_ = y; }
  void set(int x, int y) {
    x_ = x;
    y_ = y;
  }

 private:
  int x_;
  int y_;
};

class DOVRIN_API LDLine2D : public LDGraphic {
 public:
  LDLine2D(int x1, int y1, int x2, int y2, LBColor* color = nullptr, LBLineStyle* style = nullptr,
           LBLineWidth* width = nullptr)
      : LDGraphic(color, style, width), x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}
  ~LDLine2D() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  int getX1() const { return x1_; }
  int getY1() const { return y1_; }
  int getX2() const { return x2_; }
  int getY2() const { return y2_; }
  void setPoints(int x1, int y1, int x2, int y2) {
    x1_ = x1;
    y1_ = y1;
    x2_ = x2;
    y2_ = y2;
  }
  int getLineIdentifier() const { return identifier_; }
  void setLineIdentifier(int identifier) { identifier_ = identifier; }

 private:
  int x1_, y1_, x2_, y2_;
  int identifier_ = 0;
};

// A circular or elliptic arc from `start` to `stop` degrees about a centre.
class DOVRIN_API LDArc : public LDGraphic {
 public:
  LDArc(int cx, int cy, int r1, int r2, double start, double stop, LBColor* color = nullptr,
        LBLineStyle* style = nullptr, LBLineWidth* width = nullptr)
      : LDGraphic(color, style, width), cx_(cx), cy_(cy), r1_(r1), r2_(r2), start_(start), stop_(stop) {}
  ~LDArc() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // All of the arc through references; the graphic objects stay the arc's.
  void getArc(int& cx, int& cy, int& r1, int& r2, double& start, double& stop, LBColor*& color,
              LBLineStyle*& style, LBLineWidth*& width) const;
  // A full turn: the angles, in whole degrees, lie 360 or more apart. Whole degrees are what the
  // file formats keep, so an arc read back from its own rows stays what it was.
  bool isCircle() const;
  int getCenterX() const { return cx_; }
  int getCenterY() const { return cy_; }
  int getRadius1() const { return r1_; }
  int getRadius2() const { return r2_; }
  double getStartAngle() const { return start_; }
  double getStopAngle() const { return stop_; }

 private:
  int cx_, cy_, r1_, r2_;
  double start_, stop_;
};

// An axis-parallel rectangle with corners (x1, y1) and (x2, y2).
class DOVRIN_API LDRectangle : public LDGraphic {
 public:
  LDRectangle(int x1 = 0, int y1 = 0, int x2 = 0, int y2 = 0, LBColor* color = nullptr,
              LBLineStyle* style = nullptr, LBLineWidth* width = nullptr)
      : LDGraphic(color, style, width), x1(x1), y1(y1), x2(x2), y2(y2) {}
  ~LDRectangle() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // With `normalize`, the corners are ordered so that x1 <= x2 and y1 <= y2.
  void setRect(int left, int top, int right, int bottom, bool normalize);

  int x1, y1, x2, y2;
};

// A closed figure through its points. The points belong to the polygon and are not its children.
class DOVRIN_API LDPolygon : public LDGraphic {
 public:
  explicit LDPolygon(LBColor* color = nullptr, LBLineStyle* style = nullptr, LBLineWidth* width = nullptr)
      : LDGraphic(color, style, width) {}
  ~LDPolygon() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // Appends a point, which the polygon takes over.
  void add(LDPoint2D* point);
  // The points in order, as LDPoint2D objects.
  LBListOb* getPointList() { return &points_; }

 private:
  LBListOb points_{true};
};

// An open figure through its points.
class DOVRIN_API LDPolyLine : public LDPolygon {
 public:
  using LDPolygon::LDPolygon;
  ~LDPolyLine() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};

// A text of one or more lines (separated by line feeds) at a location.
class DOVRIN_API LDCommentText : public LDGraphic {
 public:
  // The box is the text's extent; `degrees` its angle as given; the justification and the colour are
  // taken over. `font` is not kept.
  LDCommentText(const char* text, int boxX1, int boxY1, int boxX2, int boxY2, int locationX, int locationY,
                int degrees, LBJustification* justification, LBColor* color, LBObject* font = nullptr);
  ~LDCommentText() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  LBString* getText() { return &text_; }
  const LBString* getText() const { return &text_; }
  void setText(const char* text) { text_ = text; }
  void getLocation(LDPoint2D& location) const { location.set(locationX_, locationY_); }
  void setLocation(int x, int y) {
    locationX_ = x;
    locationY_ = y;
  }
  const LDRectangle& getBox() const { return box_; }
  int getDegrees() const { return degrees_; }
  LBJustification* getJustification() const { return justification_.get(); }
  void setJustification(LBJustification* justification) { justification_.reset(justification); }
  LBRotation* getRotation() const { return rotation_.get(); }
  // Takes the rotation over, replacing the one held before.
  void setRotation(LBRotation* rotation) { rotation_.reset(rotation); }
  // The text's character count as recorded; 0 when unset.
  int getStrLength() const { return strLength_; }
  void setStrLength(int length) { strLength_ = length; }
  // The character height; 0 when unset.
  int getCharHeight() const { return charHeight_; }
  void setCharHeight(int height) { charHeight_ = height; }

 private:
  LBString text_;
  LDRectangle box_;
  int locationX_, locationY_;
  int degrees_;
  std::unique_ptr<LBJustification> justification_;
  std::unique_ptr<LBRotation> rotation_;
  int strLength_ = 0;
  int charHeight_ = 0;
};

// An image placed in the rectangle of its corners, at a location. Its width and height are the
// image's size as recorded, by default the rectangle's extent.
class DOVRIN_API LDBitmap : public LDRectangle {
 public:
  LDBitmap(int x1, int y1, int x2, int y2, const char* path);
  ~LDBitmap() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  void getLocation(LDPoint2D& location) const { location.set(locationX_, locationY_); }
  void setLocation(int x, int y) {
    locationX_ = x;
    locationY_ = y;
  }
  int getWidth() const;
  int getHeight() const;
  void setImageSize(int width, int height) {
    width_ = width;
    height_ = height;
    sizeSet_ = true;
  }

  LBString imagePath;
  int quarterTurns = 0;

 private:
  int locationX_, locationY_;
  int width_ = 0;
  int height_ = 0;
  bool sizeSet_ = false;
};

class DOVRIN_API LDEllipse : public LDGraphic {
 public:
  LDEllipse(int cx, int cy, int rx, int ry) : cx_(cx), cy_(cy), rx_(rx), ry_(ry) {}
  ~LDEllipse() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  int getCenterX() const { return cx_; }
  int getCenterY() const { return cy_; }
  int getRadiusX() const { return rx_; }
  int getRadiusY() const { return ry_; }

 private:
  int cx_, cy_, rx_, ry_;
};

// A logic symbol shape of the IEEE standard, by name.
class DOVRIN_API LDIEEEShape : public LDGraphic {
 public:
  explicit LDIEEEShape(const char* shapeName = "") : shapeName_(shapeName) {}
  ~LDIEEEShape() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  const LBString& getShapeName() const { return shapeName_; }

 private:
  LBString shapeName_;
};

// A shape drawn from a text of a given type; its graphics are its children.
class DOVRIN_API LDTextShape : public LDGraphic {
 public:
  explicit LDTextShape(const char* type = "") : type_(type) {}
  ~LDTextShape() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  void getTextShapeTypeStr(LBString& out) const { out = type_; }
  void setTextShapeType(const char* type) { type_ = type; }

  LDPoint2D textShapeLocation;

 private:
  LBString type_;
};

// A group of graphics, its children.
class DOVRIN_API LDGroup : public LDGraphic {
 public:
  LDGroup() = default;
  ~LDGroup() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};

// A composite shape; its graphics are its children.
class DOVRIN_API LDShape : public LDGraphic {
 public:
  LDShape() = default;
  ~LDShape() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};
