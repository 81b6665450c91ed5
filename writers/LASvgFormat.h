#pragma once
// Numbers and points as the SVG writer puts them into attributes. Symbol y grows upwards, SVG y
// downwards: svgY is the one place where one becomes the other.
#include <string>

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

}  // namespace quillmark::svg
