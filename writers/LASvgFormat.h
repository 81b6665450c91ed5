#pragma once
// Numbers and points as the SVG writer puts them into attributes. Symbol y grows upwards, SVG y
// downwards: svgY is the one place where one becomes the other.
#include <string>
#include <utility>

namespace quillmark::svg {

inline double svgY(double y) {
  return -y;
}

// At most two decimals, no trailing zeros; what is not finite is written 0.
std::string number(double value);
// ` name="value"`.
std::string attribute(const char* name, double value);
// "x,y" of a symbol point in SVG coordinates.
std::string point(double x, double y);

// Where the graphics of a pin shape go: the shape's hot spot onto the pin's, the shape turned
// counter-clockwise about it by the pin's quarter turns.
struct Placement {
  double shapeX = 0, shapeY = 0;  // the shape's hot spot, in its own coordinates
  double pinX = 0, pinY = 0;      // the pin's hot spot
  int quarterTurns = 0;           // 0 to 3

  // A point of the shape, in symbol coordinates.
  std::pair<double, double> map(double x, double y) const;
  // The SVG transform that does the same to the shape's elements.
  std::string transform() const;
};

}  // namespace quillmark::svg
