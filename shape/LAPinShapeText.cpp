/*
 * Turns a pin shape into lines of text, its own values first and then its child graphics. The
 * shape function passes each child to the graphic function, which picks a format by the child's
 * dynamic type and leaves the line feed to its caller. Numbers go through a printf-style helper
 * with a fixed buffer, while texts of open length are joined to the string directly.
 */
#include "LAPinShapeText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "LACssRecordText.h"
#include "dovrin/LDPinShape.h"

namespace {

// One call adds at most 511 characters. vsnprintf returns the length the full text would have had,
// so a result of 600 is capped to the 511 really in the buffer; a negative result, an error, adds
// nothing.
__attribute__((format(printf, 2, 3))) void appendf(std::string& out, const char* format, ...) {
  char line[512];
  std::va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) out.append(line, static_cast<std::size_t>(std::min<int>(n, sizeof line - 1)));
}

// A null object prints as 0, so callers can pass optional colors and widths unchecked.
int idOf(const LBType* type) {
  return type != nullptr ? type->getTypeId(1) : 0;
}

// Each point is appended by its own call, so a long list never meets appendf's limit. Points (0,0)
// and (5,7) give " points=2 (0,0) (5,7)".
std::string pointsOf(LDPolygon& polygon) {
  LBListOb* points = polygon.getPointList();
  std::string out;
  appendf(out, " points=%d", points->getCount());
  for (int i = 0; i < points->getCount(); ++i) {
    const auto* point = static_cast<const LDPoint2D*>(points->getAt(i));
    appendf(out, " (%d,%d)", point->getX(), point->getY());
  }
  return out;
}

}  // namespace

std::string LAGraphicText(LBTreeNode& node) {
  std::string out;
  if (auto* line = dynamic_cast<LDLine2D*>(&node)) {
    appendf(out, "line from=(%d,%d) to=(%d,%d) style=%d color=%d width=%d identifier=%d", line->getX1(),
            line->getY1(), line->getX2(), line->getY2(),
            line->getLineStyle() != nullptr ? line->getLineStyle()->getStyle() : 0, idOf(line->getColor()),
            idOf(line->getLineWidth()), line->getLineIdentifier());
  } else if (auto* arc = dynamic_cast<LDArc*>(&node)) {
    appendf(out, "arc center=(%d,%d) radii=(%d,%d) angles=(%g,%g) color=%d", arc->getCenterX(),
            arc->getCenterY(), arc->getRadius1(), arc->getRadius2(), arc->getStartAngle(),
            arc->getStopAngle(), idOf(arc->getColor()));
  } else if (auto* polyline = dynamic_cast<LDPolyLine*>(&node)) {
    // Must be tested before LDPolygon: a polyline is also a polygon and would otherwise print as
    // one.
    out = "polyline" + pointsOf(*polyline);
  } else if (auto* polygon = dynamic_cast<LDPolygon*>(&node)) {
    out = "polygon" + pointsOf(*polygon);
  } else if (auto* comment = dynamic_cast<LDCommentText*>(&node)) {
    const LDRectangle& box = comment->getBox();
    LDPoint2D location;
    comment->getLocation(location);
    // Added outside appendf, which would cut a long comment.
    out = "comment text=" + LACssQuoted(comment->getText()->view());
    // The rotation object holds whole quarter turns; slot 1 reads them back in degrees.
    appendf(out, " box=(%d,%d,%d,%d) location=(%d,%d) degrees=%d rotation=%d justification=%d color=%d",
            box.x1, box.y1, box.x2, box.y2, location.getX(), location.getY(), comment->getDegrees(),
            idOf(comment->getRotation()), idOf(comment->getJustification()), idOf(comment->getColor()));
  } else {
    out = node.getClassName()->str();
  }
  return out;
}

std::string LAPinShapeText(LDPinShape& shape) {
  std::string out;
  out += "type=" + LACssQuoted(shape.getShapeType().view()) + "\n";
  out += "path=" + LACssQuoted(shape.getShapePath().view()) + "\n";
  out += "name=" + LACssQuoted(shape.getName().view()) + "\n";
  appendf(out, "headerPointOne=(%d,%d)\n", shape.headerPointOne.getX(), shape.headerPointOne.getY());
  appendf(out, "headerPointTwo=(%d,%d)\n", shape.headerPointTwo.getX(), shape.headerPointTwo.getY());
  out += "orientation=" + LACssQuoted(shape.getOrientation().view()) + "\n";
  out += "allignment=" + LACssQuoted(shape.getAllignment().view()) + "\n";
  appendf(out, "pinNumberLocation=(%d,%d)\n", shape.pinNumberLocation.getX(), shape.pinNumberLocation.getY());
  out += "headerText=" + LACssQuoted(shape.headerText.view()) + "\n";
  const LDRectangle& box = shape.getOriginalBoundingBox();
  appendf(out, "boundingBox=(%d,%d,%d,%d)\n", box.x1, box.y1, box.x2, box.y2);
  appendf(out, "graphics=%d\n", shape.getChildCount());
  // Adds the line feed that LAGraphicText leaves out.
  for (int i = 0; i < shape.getChildCount(); ++i) out += LAGraphicText(*shape.getChildAt(i)) + "\n";
  return out;
}
