#include <cstdio>
#include <string>

#include "Commands.h"
#include "LACsoToShape.h"
#include "dovrin/LDPinShape.h"

namespace quillmark::tool {
namespace {

// A text in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + '"';
}

int idOf(const LBType* type) {
  return type != nullptr ? type->getTypeId(1) : 0;
}

void printPoints(LDPolygon* polygon) {
  LBListOb* points = polygon->getPointList();
  std::printf(" points=%d", points->getCount());
  for (int i = 0; i < points->getCount(); ++i) {
    const auto* point = static_cast<const LDPoint2D*>(points->getAt(i));
    std::printf(" (%d,%d)", point->getX(), point->getY());
  }
  std::printf("\n");
}

// One line per graphic, by its kind.
void printGraphic(LBTreeNode* node) {
  if (auto* line = dynamic_cast<LDLine2D*>(node)) {
    std::printf("line from=(%d,%d) to=(%d,%d) style=%d color=%d width=%d identifier=%d\n", line->getX1(),
                line->getY1(), line->getX2(), line->getY2(),
                line->getLineStyle() != nullptr ? line->getLineStyle()->getStyle() : 0, idOf(line->getColor()),
                idOf(line->getLineWidth()), line->getLineIdentifier());
  } else if (auto* arc = dynamic_cast<LDArc*>(node)) {
    std::printf("arc center=(%d,%d) radii=(%d,%d) angles=(%g,%g) color=%d\n", arc->getCenterX(), arc->getCenterY(),
                arc->getRadius1(), arc->getRadius2(), arc->getStartAngle(), arc->getStopAngle(),
                idOf(arc->getColor()));
  } else if (auto* polyline = dynamic_cast<LDPolyLine*>(node)) {
    std::printf("polyline");
    printPoints(polyline);
  } else if (auto* polygon = dynamic_cast<LDPolygon*>(node)) {
    std::printf("polygon");
    printPoints(polygon);
  } else if (auto* comment = dynamic_cast<LDCommentText*>(node)) {
    const LDRectangle& box = comment->getBox();
    LDPoint2D location;
    comment->getLocation(location);
    std::printf("comment text=%s box=(%d,%d,%d,%d) location=(%d,%d) degrees=%d quarterTurns=%d justification=%d "
                "color=%d\n",
                quoted(comment->getText()->view()).c_str(), box.x1, box.y1, box.x2, box.y2, location.getX(),
                location.getY(), comment->getDegrees(),
                comment->getRotation() != nullptr ? comment->getRotation()->getTypeId(1) / 90 : 0,
                idOf(comment->getJustification()), idOf(comment->getColor()));
  } else {
    std::printf("%s\n", node->getClassName()->getBuffer());
  }
}

void printShape(LDPinShape& shape) {
  std::printf("type=%s\n", quoted(shape.getShapeType().view()).c_str());
  std::printf("path=%s\n", quoted(shape.getShapePath().view()).c_str());
  std::printf("name=%s\n", quoted(shape.getName().view()).c_str());
  std::printf("headerPointOne=(%d,%d)\n", shape.headerPointOne.getX(), shape.headerPointOne.getY());
  std::printf("headerPointTwo=(%d,%d)\n", shape.headerPointTwo.getX(), shape.headerPointTwo.getY());
  std::printf("orientation=%s\n", quoted(shape.getOrientation().view()).c_str());
  std::printf("allignment=%s\n", quoted(shape.getAllignment().view()).c_str());
  std::printf("pinNumberLocation=(%d,%d)\n", shape.pinNumberLocation.getX(), shape.pinNumberLocation.getY());
  std::printf("headerText=%s\n", quoted(shape.headerText.view()).c_str());
  const LDRectangle& box = shape.getOriginalBoundingBox();
  std::printf("boundingBox=(%d,%d,%d,%d)\n", box.x1, box.y1, box.x2, box.y2);
  std::printf("graphics=%d\n", shape.getChildCount());
  for (int i = 0; i < shape.getChildCount(); ++i) printGraphic(shape.getChildAt(i));
}

ExitCode showFile(const std::filesystem::path& file) {
  LBString path(file.c_str());
  // A new shape is named "Line"; a template names its own.
  LDPinShape shape("");
  LACsoToShape reader(&path, &shape);
  LBStatus status;
  reader.parse(&status);
  if (!reader.getReadFailure().isEmpty()) {
    std::fflush(stdout);
    reportFailure(file, std::string("cannot be read: ") + reader.getReadFailure().str());
    return kFailure;
  }
  printShape(shape);
  std::fflush(stdout);
  if (!reader.getError().isEmpty()) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", file.c_str(), reader.getErrorLine(), reader.getErrorColumn(),
                 reader.getError().getBuffer());
    return kFailure;
  }
  ExitCode result = kClean;
  if (!reader.wasApplied()) {
    const LBTreeNodeWrap* root = reader.getRootNode();
    reportFailure(file, "not a template: the root element is " +
                            (root != nullptr ? root->getName().str() : std::string("missing")) +
                            ", not schematicsymbolporttemplate; nothing was built");
    result = kInputErrors;
  }
  if (reader.getSkippedFigures() > 0) {
    reportFailure(file, std::to_string(reader.getSkippedFigures()) +
                            " figures nested in other figures were not built: they would read the same items "
                            "too many times");
    result = kInputErrors;
  }
  return result;
}

}  // namespace

ExitCode showShapes(const std::vector<std::filesystem::path>& files) {
  ExitCode result = kClean;
  for (const std::filesystem::path& file : files) {
    if (files.size() > 1) std::printf("# %s\n", file.c_str());
    result = worse(result, showFile(file));
  }
  return result;
}

}  // namespace quillmark::tool
