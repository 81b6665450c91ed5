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

}  // namespace quillmark::svg
