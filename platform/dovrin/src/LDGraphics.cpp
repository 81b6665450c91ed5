/*
 * Implements the drawn shapes of a symbol, which are plain values with colour, line style and line
 * width objects that may be null. The code here copies those style objects, decides when an arc
 * closes to a circle, orders rectangle corners, and measures a bitmap from its corners when its
 * size was not set.
 */
#include "dovrin/LDGraphics.h"

#include <cmath>
#include <cstdlib>
#include <limits>

LB_DEFINE_CLASS_NAME(LDGraphic, LDDbObject)
LB_DEFINE_CLASS_NAME(LDPoint2D, LDGraphic)
LB_DEFINE_CLASS_NAME(LDLine2D, LDGraphic)
LB_DEFINE_CLASS_NAME(LDArc, LDGraphic)
LB_DEFINE_CLASS_NAME(LDRectangle, LDGraphic)
LB_DEFINE_CLASS_NAME(LDPolygon, LDGraphic)
LB_DEFINE_CLASS_NAME(LDPolyLine, LDPolygon)
LB_DEFINE_CLASS_NAME(LDCommentText, LDGraphic)
LB_DEFINE_CLASS_NAME(LDBitmap, LDRectangle)
LB_DEFINE_CLASS_NAME(LDEllipse, LDGraphic)
LB_DEFINE_CLASS_NAME(LDIEEEShape, LDGraphic)
LB_DEFINE_CLASS_NAME(LDTextShape, LDGraphic)
LB_DEFINE_CLASS_NAME(LDGroup, LDGraphic)
LB_DEFINE_CLASS_NAME(LDShape, LDGraphic)

LDGraphic::LDGraphic(LBColor* color, LBLineStyle* style, LBLineWidth* width)
    : color_(color), style_(style), width_(width) {}

LDGraphic::~LDGraphic() = default;
LDPoint2D::~LDPoint2D() = default;
LDLine2D::~LDLine2D() = default;
LDArc::~LDArc() = default;
LDRectangle::~LDRectangle() = default;
LDPolygon::~LDPolygon() = default;
LDPolyLine::~LDPolyLine() = default;
LDCommentText::~LDCommentText() = default;
LDBitmap::~LDBitmap() = default;
LDEllipse::~LDEllipse() = default;
LDIEEEShape::~LDIEEEShape() = default;
LDTextShape::~LDTextShape() = default;
LDGroup::~LDGroup() = default;
LDShape::~LDShape() = default;

int LDGraphic::round(double value) {
  return arvel::toInt32Rounded(value);
}

namespace {
template <class T>
T* cloneOf(const T* object) {
  // Null stays null. The cast relies on clone returning an object of the same class.
  return object != nullptr ? static_cast<T*>(object->clone()) : nullptr;
}
}  // namespace

// The style objects are cloned too, so the copy shares none with the original.
LBObject* LDPoint2D::clone() const {
  auto* point = new LDPoint2D(x_, y_);
  point->setColor(cloneOf(getColor()));
  point->setLineStyle(cloneOf(getLineStyle()));
  point->setLineWidth(cloneOf(getLineWidth()));
  return point;
}

void LDArc::getArc(int& cx, int& cy, int& r1, int& r2, double& start, double& stop, LBColor*& color,
                   LBLineStyle*& style, LBLineWidth*& width) const {
  cx = cx_;
  cy = cy_;
  r1 = r1_;
  r2 = r2_;
  start = start_;
  stop = stop_;
  // These are the pointers the arc itself holds, not clones.
  color = getColor();
  style = getLineStyle();
  width = getLineWidth();
}

bool LDArc::isCircle() const {
  if (std::isnan(start_) || std::isnan(stop_)) return false;
  // Both angles are rounded first and the direction does not matter: 90 to 450 and 360 to 0 are
  // circles, 0 to 0 is not. The wider type keeps the difference of two far apart ints from
  // overflowing.
  return std::llabs(static_cast<long long>(round(stop_)) - round(start_)) >= 360;
}

void LDRectangle::setRect(int left, int top, int right, int bottom, bool normalize) {
  x1 = left;
  y1 = top;
  x2 = right;
  y2 = bottom;
  // Each axis is ordered by itself: (10, 2, 3, 8) becomes (3, 2, 10, 8). Without normalize, x1 may
  // stay greater than x2.
  if (normalize) {
    if (x1 > x2) std::swap(x1, x2);
    if (y1 > y2) std::swap(y1, y2);
  }
}

void LDPolygon::add(LDPoint2D* point) {
  if (point != nullptr) points_.add(point);
}

LDCommentText::LDCommentText(const char* text, int boxX1, int boxY1, int boxX2, int boxY2, int locationX,
                             int locationY, int degrees, LBJustification* justification, LBColor* color,
                             LBObject*)
    : LDGraphic(color),
      text_(text),
      box_(boxX1, boxY1, boxX2, boxY2),
      locationX_(locationX),
      locationY_(locationY),
      degrees_(degrees),
      justification_(justification) {}

// The image location starts at the first corner given.
LDBitmap::LDBitmap(int x1, int y1, int x2, int y2, const char* path)
    : LDRectangle(x1, y1, x2, y2), imagePath(path), locationX_(x1), locationY_(y1) {}

namespace {
// The distance of two corners; corners at the ends of the range give the largest int, not a
// wrapped negative.
int extent(int from, int to) {
  // The subtraction needs the wider type: from -2147483648 to 2147483647 is 4294967295, which is
  // then cut to 2147483647.
  long long distance = std::llabs(static_cast<long long>(to) - from);
  return distance > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                    : static_cast<int>(distance);
}
}  // namespace

int LDBitmap::getWidth() const {
  // A size that was set wins over the corners. Otherwise x1 = 30 and x2 = 10 give 20.
  return sizeSet_ ? width_ : extent(x1, x2);
}

int LDBitmap::getHeight() const {
  return sizeSet_ ? height_ : extent(y1, y2);
}
