#pragma once
// Everything a data-model object holds, as text: its class, name and values (type objects by their
// ids, "-" for none), then its children, indented, in order. Two objects with the same text are the
// same to every interface of the model. For tests.
#include <sstream>
#include <string>

#include "dovrin/dovrin.h"

namespace modeltext {

inline std::string idOf(const LBType* type) {
  if (type == nullptr) return "-";
  return std::to_string(type->getTypeId(0)) + "/" + std::to_string(type->getTypeId(1));
}

inline std::string styleOf(const LBLineStyle* style) {
  return style != nullptr ? std::to_string(style->getStyle()) : "-";
}

inline void describeGraphic(std::ostream& out, const LDGraphic& graphic) {
  out << " color " << idOf(graphic.getColor()) << " style " << styleOf(graphic.getLineStyle()) << " width "
      << idOf(graphic.getLineWidth());
}

inline void describeValues(std::ostream& out, LBTreeNode& node) {
  out << node.getClassName()->str() << " \"" << node.getName().str() << "\"";
  if (auto* bitmap = dynamic_cast<LDBitmap*>(&node)) {
    LDPoint2D location;
    bitmap->getLocation(location);
    out << " corners " << bitmap->x1 << "," << bitmap->y1 << "," << bitmap->x2 << "," << bitmap->y2 << " at "
        << location.getX() << "," << location.getY() << " path \"" << bitmap->imagePath.str() << "\" turns "
        << bitmap->quarterTurns << " size " << bitmap->getWidth() << "x" << bitmap->getHeight();
  } else if (auto* rectangle = dynamic_cast<LDRectangle*>(&node)) {
    out << " corners " << rectangle->x1 << "," << rectangle->y1 << "," << rectangle->x2 << "," << rectangle->y2;
  } else if (auto* line = dynamic_cast<LDLine2D*>(&node)) {
    out << " " << line->getX1() << "," << line->getY1() << "-" << line->getX2() << "," << line->getY2() << " id "
        << line->getLineIdentifier();
  } else if (auto* arc = dynamic_cast<LDArc*>(&node)) {
    out << " centre " << arc->getCenterX() << "," << arc->getCenterY() << " radii " << arc->getRadius1() << ","
        << arc->getRadius2() << " angles " << arc->getStartAngle() << "," << arc->getStopAngle();
  } else if (auto* text = dynamic_cast<LDCommentText*>(&node)) {
    LDPoint2D location;
    text->getLocation(location);
    const LDRectangle& box = text->getBox();
    out << " text \"" << text->getText()->str() << "\" at " << location.getX() << "," << location.getY() << " box "
        << box.x1 << "," << box.y1 << "," << box.x2 << "," << box.y2 << " degrees " << text->getDegrees()
        << " rotation " << idOf(text->getRotation()) << " justification " << idOf(text->getJustification())
        << " length " << text->getStrLength() << " height " << text->getCharHeight();
  } else if (auto* port = dynamic_cast<LDPort*>(&node)) {
    LBString name;
    port->getPortName(name, false);
    out << " port " << name.str() << (port->isDisplayed(true) ? " displayed" : " hidden")
        << (port->getDisplay() == port->getChildAt(0) ? "" : " display-not-first");
  } else if (auto* display = dynamic_cast<LDDisplayAttrSymbolPort*>(&node)) {
    const LDLine2D& bubble = *display->getBubbleLine();
    out << " hot " << display->getHotSpot()->getX() << "," << display->getHotSpot()->getY() << " name "
        << display->getNameLocX() << "," << display->getNameLocY() << (display->isBubbleable() ? " bubbleable" : "")
        << (display->isBubbled() ? " bubbled" : "") << " bubble " << bubble.getX1() << "," << bubble.getY1() << "-"
        << bubble.getX2() << "," << bubble.getY2() << (display->isFilled() ? " filled" : " open") << " height "
        << display->getHeight() << " length " << display->getPinLength(0) << " rotation "
        << idOf(display->getRotation()) << " justification " << idOf(display->getJustification());
  } else if (auto* property = dynamic_cast<LDProperty*>(&node)) {
    out << " value \"" << property->getValue().str() << "\""
        << (property->getDisplayAttr() != nullptr ? "" : " undisplayed");
  } else if (auto* display = dynamic_cast<LDDisplayAttrProperty*>(&node)) {
    LDPoint2D location;
    display->getLocation(location);
    out << " at " << location.getX() << "," << location.getY() << " rotation " << idOf(display->getRotation())
        << " justification " << idOf(display->getJustification()) << " color " << idOf(display->getColor())
        << " height " << display->getCharHeight() << " visibility " << idOf(display->getPropVisibility())
        << (display->isParameter() ? " parameter" : "");
  } else if (auto* shape = dynamic_cast<LDPinShape*>(&node)) {
    out << " type " << shape->getShapeType().str();
  }
  if (auto* graphic = dynamic_cast<LDGraphic*>(&node)) describeGraphic(out, *graphic);
  if (auto* object = dynamic_cast<LDDbObject*>(&node)) {
    LBListOb* properties = object->getPropertyList();
    out << " properties";
    for (int i = 0; i < properties->getSize(); ++i) {
      out << " " << static_cast<LBTreeNode*>(properties->getAt(i))->getName().str();
    }
  }
}

inline void describe(std::ostream& out, LBTreeNode& node, int depth) {
  out << std::string(static_cast<std::size_t>(depth) * 2, ' ');
  describeValues(out, node);
  out << "\n";
  for (int i = 0; i < node.getChildCount(); ++i) {
    LBTreeNode* child = node.getChildAt(i);
    if (child->getParent() != &node) out << "  (child " << i << " names another parent)\n";
    describe(out, *child, depth + 1);
  }
}

// Makes every object it describes, as a host looking at each would.
inline std::string describe(LBTreeNode& node) {
  std::ostringstream out;
  describe(out, node, 0);
  return out.str();
}

}  // namespace modeltext
