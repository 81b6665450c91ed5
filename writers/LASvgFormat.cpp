#include "LASvgFormat.h"

#include <cmath>
#include <charconv>
#include <cstdio>

namespace quillmark::svg {

std::string number(double value) {
  if (!std::isfinite(value)) return "0";
  // Most values are whole numbers of symbol units; to_chars rounds as printf's %.2f does, without
  // its locale and its cost. The largest double takes 309 digits.
  char text[320];
  const double whole = std::nearbyint(value);
  const std::to_chars_result written =
      whole == value && std::fabs(value) < 1e15
          ? std::to_chars(text, text + sizeof text, static_cast<long long>(whole))
          : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
  std::string result(text, written.ptr);
  if (result.find('.') != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
  }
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
