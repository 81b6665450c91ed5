/*
 * Turns a multi-line string into SVG text elements and, for each, the four corners of an estimated
 * box. One pass per line computes an unrotated baseline, from which both results follow. The
 * corners are rotated here numerically, while the element keeps unrotated coordinates and carries
 * a transform, so the two must use the same angle and pivot.
 */
#include "LASvgText.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "LASvgFormat.h"
#include "LAWriterValues.h"
#include "LAXmlEscape.h"

namespace quillmark::svg {
namespace {

// Glyphs average about this share of the font size in width; used only to size the view box.
constexpr double kGlyphWidth = 0.6;

const char* textAnchor(int justificationId) {
  if (justificationId == 'C') return "middle";
  if (justificationId == 'R') return "end";
  return "start";
}

}  // namespace

std::vector<TextLine> layOutText(std::string_view text, int x, int y, const TextStyle& style) {
  std::vector<TextLine> lines;
  // A height of 0 gives 25 * 1.145 = 28.625, which is both the font size and the line pitch.
  const double size = (style.height != 0 ? style.height : kDefaultTextHeight) * kTextSizeFactor;
  const double radians = style.degrees * std::numbers::pi / 180;
  std::size_t lineIndex = 0;
  // The bound is inclusive so that a final empty line is visited: "a\n" makes passes at 0 and 2,
  // then stops at 3. Skipped lines still advance lineIndex.
  for (std::size_t from = 0; from <= text.size(); ++lineIndex) {
    std::size_t end = std::min(text.find('\n', from), text.size());
    std::string_view line = text.substr(from, end - from);
    from = end + 1;
    const double baseline = y - static_cast<double>(lineIndex) * size;
    if (line.empty()) continue;
    TextLine& drawn = lines.emplace_back();
    // The box the line covers, turned about the location, for the view box.
    const double width = kGlyphWidth * size * static_cast<double>(line.size());
    const double left = style.justificationId == 'C' ? -width / 2 : style.justificationId == 'R' ? -width : 0;
    // Offsets from the location, not absolute positions, because the rotation below turns about
    // the origin before adding x and y. At 90 degrees, (10, 0) lands at (x, y + 10).
    const double corners[4][2] = {{left, baseline - y - size * 0.25},
                                  {left + width, baseline - y - size * 0.25},
                                  {left, baseline - y + size},
                                  {left + width, baseline - y + size}};
    for (int i = 0; i < 4; ++i) {
      const auto [cornerX, cornerY] = corners[i];
      drawn.corners[i][0] = x + cornerX * std::cos(radians) - cornerY * std::sin(radians);
      drawn.corners[i][1] = y + cornerX * std::sin(radians) + cornerY * std::cos(radians);
    }
    std::string& element = drawn.element;
    element = "<text";
    if (style.cssClass != nullptr) element += std::string(" class=\"") + style.cssClass + "\"";
    element += attribute("x", x) + attribute("y", svgY(baseline)) + attribute("font-size", size) + " fill=\"" +
               style.color + "\"";
    if (style.justificationId == 'C' || style.justificationId == 'R') {
      element += std::string(" text-anchor=\"") + textAnchor(style.justificationId) + "\"";
    }
    // Counter-clockwise with y up is a negative rotation in SVG.
    if (style.degrees % 360 != 0) {
      element += " transform=\"rotate(" + number(-static_cast<double>(style.degrees)) + " " + point(x, y) + ")\"";
    }
    element += '>';
    appendXmlEscaped(element, line);
    element += "</text>";
  }
  return lines;
}

}  // namespace quillmark::svg
