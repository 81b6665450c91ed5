#include "LASvgFormat.h"

#include <cmath>
#include <cstdio>

namespace quillmark::svg {

std::string number(double value) {
  if (!std::isfinite(value)) return "0";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result(text);
  while (result.back() == '0') result.pop_back();
  if (result.back() == '.') result.pop_back();
  if (result == "-0") result = "0";
  return result;
}

std::string attribute(const char* name, double value) {
  return std::string(" ") + name + "=\"" + number(value) + "\"";
}

std::string point(double x, double y) {
  return number(x) + "," + number(svgY(y));
}

std::pair<double, double> Placement::map(double x, double y) const {
  const double dx = x - shapeX;
  const double dy = y - shapeY;
  switch (quarterTurns & 3) {
    case 1:
      return {pinX - dy, pinY + dx};
    case 2:
      return {pinX - dx, pinY - dy};
    case 3:
      return {pinX + dy, pinY - dx};
    default:
      return {pinX + dx, pinY + dy};
  }
}

// Read from the right: the shape's hot spot to the origin, the turn (counter-clockwise with y up is
// a negative angle in SVG), then to the pin's hot spot.
std::string Placement::transform() const {
  std::string text = "translate(" + point(pinX, pinY) + ")";
  if ((quarterTurns & 3) != 0) text += " rotate(" + number(-90.0 * (quarterTurns & 3)) + ")";
  if (shapeX != 0 || shapeY != 0) text += " translate(" + point(-shapeX, -shapeY) + ")";
  return text;
}

}  // namespace quillmark::svg
