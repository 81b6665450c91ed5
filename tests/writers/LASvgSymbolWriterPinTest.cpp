// How the SVG writer draws pins: with the shapes of a catalogue placed on their hot spot and turned
// by their rotation code, with the length a PIN_LENGTH property gives, or as a line of the default
// length; texts of pins on the top and bottom edges turned.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "LAPinShapeCatalogue.h"
#include "LASvgSymbolWriter.h"
#include "VellumWriterSupport.h"
#include "XmlCheck.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using namespace vellum_test;

std::string svgOf(LDSymbol& symbol, const LAPinShapeCatalogue* shapes = nullptr) {
  LASvgSymbolWriter::Options options;
  options.pinShapes = shapes;
  std::string svg = LASvgSymbolWriter::symbolText(symbol, "no-such-output-folder", options);
  EXPECT_EQ(xmlProblem(svg), "") << svg;
  return svg;
}

// A pin at (100, 200) with the rotation code; its name is empty, so that only the pin is drawn.
LDDisplayAttrSymbolPort* addPin(LDSymbol& symbol, int rotationCode, const char* shapeName = "Line") {
  LDDisplayAttrSymbolPort* display = addPort(symbol, "", true)->getDisplay();
  display->getHotSpot()->set(100, 200);
  display->setRotation(new LBRotation(1, rotationCode));
  display->getPinShape()->setName(shapeName);
  return display;
}

// A clock shape as a template gives it: its hot spot at (10, 0), a line of 30 from there and a
// wedge at its end.
std::unique_ptr<LDPinShape> clockShape() {
  auto shape = std::make_unique<LDPinShape>("Clock");
  shape->headerPointOne.set(10, 0);
  shape->addGraphic(new LDLine2D(10, 0, 40, 0, new LBColor(2)));
  shape->addGraphic(figure<LDPolyLine>({{40, -6}, {48, 0}, {40, 6}}));
  return shape;
}

// The shape's line from (10, 0) to (40, 0) lands on the pin's hot spot, turned by the rotation
// code; the view box (the drawing plus a margin of 10) shows where its points went.
TEST(LASvgSymbolWriterPins, ShapesArePlacedOnTheHotSpotAndTurned) {
  struct Case {
    int rotationCode;
    const char* transform;
    const char* viewBox;
  };
  const Case cases[] = {
      {0, "translate(100,-200) translate(-10,0)", R"(viewBox="85 -216 63 32")"},
      {1, "translate(100,-200) rotate(-90) translate(-10,0)", R"(viewBox="84 -248 32 63")"},
      {2, "translate(100,-200) rotate(-180) translate(-10,0)", R"(viewBox="52 -216 63 32")"},
      {3, "translate(100,-200) rotate(-270) translate(-10,0)", R"(viewBox="84 -215 32 63")"},
  };
  LAPinShapeCatalogue shapes;
  ASSERT_TRUE(shapes.add(clockShape()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotationCode);
    LDSymbol symbol("s");
    addPin(symbol, c.rotationCode, "CLOCK");  // names match in any letter case
    const std::string svg = svgOf(symbol, &shapes);
    EXPECT_THAT(svg, HasSubstr(std::string(R"(<g class="pin-shape" transform=")") + c.transform + "\">"));
    // The shape's own coordinates inside the placed group, and no line of the default length.
    EXPECT_THAT(svg, HasSubstr(R"(<line x1="10" y1="0" x2="40" y2="0" stroke="#1a7f37"/>)"));
    EXPECT_THAT(svg, HasSubstr(R"(<polyline points="40,6 48,0 40,-6")"));
    EXPECT_THAT(svg, Not(HasSubstr("x2=\"400\"")));
    EXPECT_THAT(svg, HasSubstr(c.viewBox));
    // The hot spot mark stays on the pin's hot spot, outside the placed group.
    EXPECT_THAT(svg, HasSubstr("</g>\n<g class=\"pin\""));
    EXPECT_THAT(svg, HasSubstr(R"(<rect class="hotspot" x="95" y="-205")"));
  }
}

// Without a shape of the pin's name the pin is a line: as long as its own length, else its
// PIN_LENGTH property, else the default.
TEST(LASvgSymbolWriterPins, LineLengthFromThePinItsPropertyOrTheDefault) {
  struct Case {
    const char* name;
    const char* shapeName;
    int ownLength;
    const char* property;  // the PIN_LENGTH value, or null for none
    const char* line;
  };
  const Case cases[] = {
      {"no shape of the name: the default", "Dot", 0, nullptr, R"(x2="400" y2="-200")"},
      {"PIN_LENGTH", "Line", 0, "120", R"(x2="220" y2="-200")"},
      {"PIN_LENGTH with blanks and a fraction", "Line", 0, " 50.4 ", R"(x2="150" y2="-200")"},
      {"PIN_LENGTH of 0", "Line", 0, "0", R"(x2="100" y2="-200")"},
      {"not a number", "Line", 0, "long", R"(x2="400" y2="-200")"},
      {"a number and more", "Line", 0, "120mil", R"(x2="400" y2="-200")"},
      {"negative", "Line", 0, "-120", R"(x2="400" y2="-200")"},
      {"beyond a row's values", "Line", 0, "1e99", R"(x2="400" y2="-200")"},
      {"empty", "Line", 0, "", R"(x2="400" y2="-200")"},
      {"the pin's own length first", "Line", 70, "120", R"(x2="170" y2="-200")"},
  };
  LAPinShapeCatalogue shapes;
  ASSERT_TRUE(shapes.add(clockShape()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("s");
    LDDisplayAttrSymbolPort* display = addPin(symbol, 0, c.shapeName);
    display->setPinLength(c.ownLength);
    if (c.property != nullptr) {
      addProperty(*static_cast<LDPort*>(display->getParent()), "pin_length", c.property)
          ->getPropVisibility()
          ->setTypeId(0, LDPropVisibility::kHidden, nullptr);
    }
    const std::string svg = svgOf(symbol, &shapes);
    EXPECT_THAT(svg, HasSubstr(std::string(R"(<line x1="100" y1="-200" )") + c.line));
    EXPECT_THAT(svg, Not(HasSubstr("pin-shape")));
  }
}

// A pin whose own shape has graphics is drawn with them, placed as a catalogue's shape is, and the
// catalogue is not asked.
TEST(LASvgSymbolWriterPins, OwnShapeGraphicsArePlacedToo) {
  LAPinShapeCatalogue shapes;
  ASSERT_TRUE(shapes.add(clockShape()));
  LDSymbol symbol("s");
  LDDisplayAttrSymbolPort* display = addPin(symbol, 1, "Clock");
  display->getPinShape()->headerPointOne.set(5, 5);
  display->getPinShape()->addGraphic(new LDLine2D(5, 5, 25, 5));
  const std::string svg = svgOf(symbol, &shapes);
  EXPECT_THAT(
      svg, HasSubstr("<g class=\"pin-shape\" transform=\"translate(100,-200) rotate(-90) translate(-5,5)\">\n"
                     "<line x1=\"5\" y1=\"-5\" x2=\"25\" y2=\"-5\" stroke=\"#000000\"/>\n</g>"));
  EXPECT_THAT(svg, Not(HasSubstr("#1a7f37")));
  EXPECT_THAT(svg, Not(HasSubstr("x2=\"400\"")));
}

// Names and numbers of pins on the top and bottom edges are turned by 90 degrees about their
// location; a text turned of its own keeps its turn.
TEST(LASvgSymbolWriterPins, TextsOfTopAndBottomPinsAreTurned) {
  struct Case {
    int rotationCode;
    int numberDegrees;  // the pin number's own rotation
    bool nameTurned;
    const char* numberTurn;  // null: not turned
  };
  const Case cases[] = {
      {0, 0, false, nullptr},
      {1, 0, true, R"x(transform="rotate(-90 60,-230)")x"},
      {2, 0, false, nullptr},
      {3, 0, true, R"x(transform="rotate(-90 60,-230)")x"},
      {3, 180, true, R"x(transform="rotate(-180 60,-230)")x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotationCode);
    LDSymbol symbol("s");
    LDPortReference* port = addPort(symbol, "VDD", true);
    LDDisplayAttrSymbolPort* display = port->getDisplay();
    display->setRotation(new LBRotation(1, c.rotationCode));
    display->setNameLocation(120, 190);
    LDDisplayAttrProperty* number = addProperty(*port, "PIN_NUMBER", "7");
    number->setLocation(60, 230);
    number->setRotation(withId<LBRotation>(c.numberDegrees));
    number->getPropVisibility()->setTypeId(0, LDPropVisibility::kValueOnly, nullptr);
    const std::string svg = svgOf(symbol);
    const std::string nameTurn = R"x(transform="rotate(-90 120,-190)">VDD<)x";
    if (c.nameTurned) {
      EXPECT_THAT(svg, HasSubstr(nameTurn));
    } else {
      EXPECT_THAT(svg, HasSubstr("fill=\"#a31515\">VDD<"));
    }
    if (c.numberTurn != nullptr) {
      EXPECT_THAT(svg, HasSubstr(std::string(c.numberTurn) + ">7<"));
    } else {
      EXPECT_THAT(svg, HasSubstr("fill=\"#000000\">7<"));
    }
  }
}

// A shape a host filled with more than graphics: only its graphics are drawn, and the document
// stays whole.
TEST(LASvgSymbolWriterPins, OnlyTheGraphicsOfACataloguedShapeAreDrawn) {
  auto shape = std::make_unique<LDPinShape>("Line");
  shape->addChild(new LDDisplayAttrSymbolPort());
  shape->addGraphic(new LDLine2D(0, 0, 30, 0));
  auto* group = new LDGroup();
  group->addChild(new LDLine2D(0, 0, 0, 30));
  shape->addChild(group);
  LAPinShapeCatalogue shapes;
  ASSERT_TRUE(shapes.add(std::move(shape)));
  LDSymbol symbol("s");
  addPin(symbol, 0);
  const std::string svg = svgOf(symbol, &shapes);  // checks that it is well-formed
  EXPECT_THAT(svg, HasSubstr(R"(<line x1="0" y1="0" x2="30" y2="0")"));
  EXPECT_THAT(svg, Not(HasSubstr(R"(x2="0" y2="-30")")));
  EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n'), 9) << svg;
}

TEST(LAPinShapeCatalogue, KeepsTheFirstShapeOfANameInAnyCase) {
  LAPinShapeCatalogue shapes;
  EXPECT_TRUE(shapes.add(clockShape()));
  auto other = std::make_unique<LDPinShape>("cLoCk");
  EXPECT_FALSE(shapes.add(std::move(other)));
  EXPECT_FALSE(shapes.add(std::make_unique<LDPinShape>("")));
  EXPECT_FALSE(shapes.add(nullptr));
  EXPECT_TRUE(shapes.add(std::make_unique<LDPinShape>("Dot")));
  EXPECT_EQ(shapes.size(), 2u);
  ASSERT_NE(shapes.find("clock"), nullptr);
  EXPECT_EQ(shapes.find("clock")->getChildCount(), 2);
  EXPECT_EQ(shapes.find("Line"), nullptr);
}

}  // namespace
