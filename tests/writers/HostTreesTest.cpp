// Symbols as a host may build them through the data model, beyond what any file gives: parts taken
// out of ports and deleted, trees far deeper than a file's. Every writer walks them whole.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "LACSMSymbolWriter.h"
#include "LASvgSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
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

}  // namespace
