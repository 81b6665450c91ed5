// Symbols as a host may build them through the data model, beyond what any file gives: parts taken
// out of ports and deleted, trees far deeper than a file's. Every writer walks them whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>
#include <string>

#include "LACSMSymbolWriter.h"
#include "LASvgSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
#include "LDSymbolTemplateWriter.h"
#include "XmlCheck.h"
#include "dovrin/dovrin.h"

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

struct Outputs {
  std::string css;
  std::string csm;
  std::string svg;
};

Outputs writeAll(LDSymbol& symbol) {
  const char* folder = "no-such-output-folder";
  Outputs out{LAVellumSymbolWriter::symbolText(symbol, folder), LACSMSymbolWriter::symbolText(symbol, folder),
              LASvgSymbolWriter::symbolText(symbol, folder)};
  EXPECT_EQ(xmlProblem(out.csm), "");
  EXPECT_EQ(xmlProblem(out.svg), "");
  return out;
}

// A symbol of one pin whose display shows a custom shape with a line at (777,777).
std::unique_ptr<LDSymbol> pinWithCustomShape(LDPortReference*& port) {
  auto symbol = std::make_unique<LDSymbol>("sym");
  port = new LDPortReference("IN");
  symbol->addChild(port);
  port->getDisplay()->getHotSpot()->set(10, 20);
  auto* shape = new LDPinShape("Custom", "CustomShape");
  shape->addGraphic(new LDLine2D(777, 777, 778, 778));
  port->getDisplay()->setPinShape(shape);
  return symbol;
}

// A pin shape or a display taken out and deleted is not written by any writer (AddressSanitizer
// reports a read of it): the writers see the standard parts that took their place, as in a symbol
// whose pin never had other ones.
TEST(HostTreesTest, PartsTakenOutOfAPortAndDeletedAreNotWritten) {
  struct Case {
    const char* name;
    std::function<void(LDPortReference&)> take;
  };
  const Case cases[] = {
      {"pin shape",
       [](LDPortReference& port) {
         LDPinShape* shape = port.getDisplay()->getPinShape();
         ASSERT_TRUE(port.getDisplay()->removeChild(shape));
         delete shape;
       }},
      {"display",
       [](LDPortReference& port) {
         LDDisplayAttrSymbolPort* display = port.getDisplay();
         ASSERT_TRUE(port.removeChild(display));
         delete display;  // and the custom shape with it
       }},
      {"pin shape, then the display",
       [](LDPortReference& port) {
         LDDisplayAttrSymbolPort* display = port.getDisplay();
         std::unique_ptr<LDPinShape> shape(display->getPinShape());
         ASSERT_TRUE(display->removeChild(shape.get()));
         ASSERT_TRUE(port.removeChild(display));
         delete display;
         EXPECT_EQ(shape->getChildCount(), 1);  // still whole, and still the host's
       }},
  };
  LDSymbol plain("sym");
  auto* plainPort = new LDPortReference("IN");
  plain.addChild(plainPort);
  plainPort->getDisplay()->getHotSpot()->set(10, 20);
  const Outputs expected = writeAll(plain);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDPortReference* port = nullptr;
    std::unique_ptr<LDSymbol> symbol = pinWithCustomShape(port);
    EXPECT_THAT(writeAll(*symbol).svg, HasSubstr("777"));
    c.take(*port);
    port->getDisplay()->getHotSpot()->set(10, 20);  // a new display has its own hot spot
    const Outputs written = writeAll(*symbol);
    EXPECT_EQ(written.css, expected.css);
    EXPECT_EQ(written.csm, expected.csm);
    EXPECT_EQ(written.svg, expected.svg);
    EXPECT_EQ(port->getDisplay()->getPinShape()->getName(), "Line");
  }
}

// Every number a graphic, a pin or a property can hold at both ends of the 32-bit range, and the
// texts' heights and rotations with them: each writer negates, subtracts and scales these, and the
// sanitized build stops at any that overflows.
TEST(HostTreesTest, NumbersAtTheEndsOfTheRangeAreWritten) {
  constexpr int kMin = std::numeric_limits<int>::min();
  constexpr int kMax = std::numeric_limits<int>::max();
  for (int value : {kMin, kMax, kMin + 1, -1}) {
    SCOPED_TRACE(value);
    LDSymbol symbol("extreme");
    symbol.getSymbolBody()->setOutlineRect(value, kMin, kMax, value);
    symbol.addChild(new LDLine2D(value, kMin, kMax, value, new LBColor(value), new LBLineStyle(value),
                                 new LBLineWidth(value)));
    symbol.addChild(new LDRectangle(kMin, value, value, kMax));
    symbol.addChild(new LDArc(value, value, value, kMin, value, kMax, new LBColor(value)));
    symbol.addChild(new LDArc(value, value, kMax, kMax, kMin, kMin + 90.0));
    symbol.addChild(new LDEllipse(value, kMax, kMin, value));
    auto* polygon = new LDPolygon();
    polygon->add(new LDPoint2D(kMin, kMax));
    polygon->add(new LDPoint2D(kMax, kMin));
    polygon->add(new LDPoint2D(value, value));
    symbol.addChild(polygon);
    auto* text = new LDCommentText("two\nlines", value, value, value, value, value, kMin, value,
                                   new LBJustification(value), new LBColor(value));
    auto* rotation = new LBRotation();
    rotation->setTypeId(1, value, nullptr);
    text->setRotation(rotation);
    text->setCharHeight(value);
    text->setStrLength(value);
    symbol.addChild(text);
    auto* bitmap = new LDBitmap(kMin, kMax, value, value, "missing.bmp");
    bitmap->quarterTurns = value;
    bitmap->setLocation(value, kMin);
    symbol.addChild(bitmap);
    auto* port = new LDPortReference("P");
    symbol.addChild(port);
    LDDisplayAttrSymbolPort* pin = port->getDisplay();
    pin->getHotSpot()->set(value, kMin);
    pin->setNameLocation(kMax, value);
    pin->setHeight(value);
    pin->setPinLength(value);
    pin->setBubbleable(true);
    pin->setBubbled(true);
    pin->getBubbleLine()->setPoints(kMin, kMax, kMax, kMin);
    auto* pinRotation = new LBRotation();
    pinRotation->setTypeId(1, value, nullptr);
    pin->setRotation(pinRotation);
    pin->setJustification(new LBJustification(value));
    auto* property = new LDProperty("REF", "U1");
    auto* display = new LDDisplayAttrProperty();
    display->setLocation(value, kMax);
    auto* propertyRotation = new LBRotation();
    propertyRotation->setTypeId(1, value, nullptr);
    display->setRotation(propertyRotation);
    display->setCharHeight(value);
    display->setJustification(new LBJustification(value));
    display->setColor(new LBColor(value));
    property->setDisplayAttr(display);
    symbol.addProperty(property);
    const Outputs out = writeAll(symbol);
    EXPECT_THAT(out.css, HasSubstr("\"REF\" \"U1\""));
    EXPECT_THAT(out.csm, HasSubstr("REF"));
    EXPECT_THAT(out.svg, HasSubstr("</svg>"));
  }
}

constexpr int kDepth = 200000;

// A visitor that counts what it enters and leaves: a walk must leave every object it entered.
class CountingVisitor : public LDDbObjectVisitor {
 public:
  explicit CountingVisitor(LBStatus* status) : LDDbObjectVisitor(status, nullptr) {}
  LBStatus* visitStartLDGroup(LDGroup*) override {
    ++open;
    deepest = std::max(deepest, open);
    return getStatus();
  }
  LBStatus* visitLDGroup(LDGroup*) override {
    --open;
    return getStatus();
  }
  int open = 0;
  int deepest = 0;
};

// Groups inside groups far deeper than the stack would hold one call per level: every writer walks
// them, and the line at the bottom is written.
TEST(HostTreesTest, GroupsNestedAsDeepAsMemoryAllowsAreWritten) {
  LDSymbol symbol("deep");
  LDDbObject* innermost = &symbol;
  for (int i = 0; i < kDepth; ++i) {
    auto* group = new LDGroup();
    innermost->addChild(group);
    innermost = group;
  }
  innermost->addChild(new LDLine2D(0, 0, 40, 0));
  LBStatus status;
  CountingVisitor counter(&status);
  symbol.accept(&counter);
  EXPECT_EQ(counter.deepest, kDepth);
  EXPECT_EQ(counter.open, 0);
  const Outputs out = writeAll(symbol);
  EXPECT_THAT(out.css, HasSubstr("L 0 0 40 0 -1 0\n"));
  EXPECT_THAT(out.csm, HasSubstr("<line x1=\"0\" y1=\"0\" x2=\"40\" y2=\"0\""));
  EXPECT_THAT(out.svg, HasSubstr("<line x1=\"0\" y1=\"0\" x2=\"40\" y2=\"0\""));
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

std::string templateText(LDSymbolTemplate& symbolTemplate) {
  LBStatus status;
  LDSymbolTemplateWriter writer(&status, nullptr);
  symbolTemplate.accept(&writer);
  std::string text;
  LBListString* lines = writer.getSymbolStrList();
  for (int i = 0; i < lines->getSize(); ++i) text.append(lines->getStringAt(i)->view()).append("\n");
  EXPECT_EQ(xmlProblem(text), "");
  return text;
}

// Template objects nested as deep, as children and through the lists of pin property templates
// whose elements hold further pin property templates: written whole, and deleted, without
// recursion.
TEST(HostTreesTest, DeeplyNestedSymbolTemplatesAreWrittenAndDeleted) {
  {
    LDSymbolTemplate symbolTemplate;
    LBTreeNode* innermost = &symbolTemplate;
    for (int i = 0; i < kDepth; ++i) {
      auto* graphic = new LDSymbolGraphicTemplate({"G"});
      innermost->addChild(graphic);
      innermost = graphic;
    }
    EXPECT_EQ(count(templateText(symbolTemplate), "<GraphicTemplate>"), static_cast<std::size_t>(kDepth));
  }
  {
    LDSymbolTemplate symbolTemplate;
    auto* pins = new LDSymbolPinPropertyTemplate();
    symbolTemplate.addChild(pins);
    for (int i = 0; i < kDepth / 2; ++i) {
      auto* data = new LDSymbolPinPropertyTemplateData({"PIN_TYPE", "IN"});
      ASSERT_TRUE(pins->addPinProperty(data));
      pins = new LDSymbolPinPropertyTemplate();
      data->addChild(pins);
    }
    ASSERT_TRUE(pins->addPinTypeMapping(new LDSymbolPinTypeMapping({"IN", "input", "I"})));
    const std::string text = templateText(symbolTemplate);
    EXPECT_EQ(count(text, "<PinProperty>"), static_cast<std::size_t>(kDepth / 2));
    EXPECT_EQ(count(text, "<PinPropertyTemplate>"), count(text, "</PinPropertyTemplate>"));
    // The lists of the innermost template come right after its start line.
    EXPECT_THAT(text, HasSubstr("<PinPropertyTemplate>\n<PinPropertyList>\n</PinPropertyList>\n"
                                "<PinTypeMapList>\n<PinTypeMap>"));
  }
}

}  // namespace
