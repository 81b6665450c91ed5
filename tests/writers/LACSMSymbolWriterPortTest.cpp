// Ports, pin shapes, custom shapes, property displays and the write gate of LACSMSymbolWriter.
#include <gtest/gtest.h>

#include <functional>

#include "CsmWriterSupport.h"

using namespace csm_test;
using namespace vellum_test;

namespace {

// The rows expected of one port. The defaults are what a port named "a" gives with nothing set on
// it, which is why name is "A": the writer upper-cases it. A case names just the members it
// changes, and designated initializers must follow the order of declaration, so moving a member
// here can stop cases from compiling.
struct PortLines {
  std::string start = "<port filled=\"1\" height=\"47\" length=\"0\" x=\"0\" y=\"0\" rotation=\"0\">";
  std::string shape = shapeRef("Line", "");
  std::string bubble = "<bubble bubbleable=\"0\" bubbled=\"0\" x1=\"0\" y1=\"0\" x2=\"0\" y2=\"0\"/>";
  std::string name = "A";
  std::string nameDisplay = "justification=\"0\" x=\"0\" y=\"0\" rotation=\"0\"";
  Rows inside = {};      // gated children of the display
  std::string pinNumber = "x=\"0\" y=\"0\"";
  Rows properties = {};  // written at the port's end
};

// Puts the rows together in the order in which the writer emits them. The pin number's name is the
// fixed text $PN; just its position comes from the case.
Rows portXml(const PortLines& p) {
  Rows lines{p.start, p.shape, p.bubble, "<port-display>",
             "<name-display><name>" + cdata(p.name) + "</name><display " + p.nameDisplay + "/></name-display>"};
  // Pin graphics and a custom pin shape stand between the name display and the pin number. Rows
  // are compared as a whole and in order, so this position is itself under test.
  lines.insert(lines.end(), p.inside.begin(), p.inside.end());
  lines.push_back("<pin-number-location><name>" + cdata("$PN") + "</name><display " + p.pinNumber +
                  "/></pin-number-location>");
  // Properties follow the pin number but come before the end of port-display, so they are nested
  // in the display rather than standing directly under the port.
  lines.insert(lines.end(), p.properties.begin(), p.properties.end());
  lines.push_back("</port-display>");
  lines.push_back("</port>");
  return lines;
}

// Each case gets a fresh symbol with one port. The status must stay complete throughout, so none
// of these settings, not even a shape path or a graphic in the pin shape, counts as a loss.
TEST(LACSMSymbolWriterPorts, PortLines) {
  struct Case {
    const char* name;
    std::function<void(LDPortReference&)> setUp;
    PortLines expected;
  };
  const Case cases[] = {
      {"defaults", [](LDPortReference&) {}, {}},
      {"display values and the raw justification id",
       [](LDPortReference& p) {
         LDDisplayAttrSymbolPort* d = p.getDisplay();
         d->getHotSpot()->set(10, 20);
         d->setNameLocation(30, 40);
         d->setFilled(false);
         // The written height is derived from the one set: 10 comes out as 11. The 47 in PortLines
         // is what an unset height gives.
         d->setHeight(10);
         d->setPinLength(25);
         // Three quarter turns come out as 270, on the port itself and again on its name display.
         d->setRotation(new LBRotation(1, 3));
         // A port writes the character code of the justification, 67 for 'C'. Properties and
         // comment texts write 1 for the same letter, so the two encodings must not be merged.
         d->setJustification(new LBJustification('C'));
         d->getPinShape()->pinNumberLocation.set(-3, 4);
       },
       {.start = "<port filled=\"0\" height=\"11\" length=\"25\" x=\"10\" y=\"20\" rotation=\"270\">",
        .nameDisplay = "justification=\"67\" x=\"30\" y=\"40\" rotation=\"270\"",
        .pinNumber = "x=\"-3\" y=\"4\""}},
      {"bubbled",
       [](LDPortReference& p) {
         // The points of the bubble line are written once the port is bubbled or bubbleable. With
         // neither flag the row keeps its zeros although the line has points, as a later case
         // shows.
         p.getDisplay()->setBubbled(true);
         p.getDisplay()->getBubbleLine()->setPoints(1, 2, 3, 4);
       },
       {.bubble = "<bubble bubbleable=\"0\" bubbled=\"1\" x1=\"1\" y1=\"2\" x2=\"3\" y2=\"4\"/>"}},
      {"bubbleable",
       [](LDPortReference& p) {
         p.getDisplay()->setBubbleable(true);
         p.getDisplay()->getBubbleLine()->setPoints(5, 6, 7, 8);
       },
       {.bubble = "<bubble bubbleable=\"1\" bubbled=\"0\" x1=\"5\" y1=\"6\" x2=\"7\" y2=\"8\"/>"}},
      {"neither: six zeros even with a bubble line",
       [](LDPortReference& p) { p.getDisplay()->getBubbleLine()->setPoints(5, 6, 7, 8); },
       {}},
      {"name upper-cased before its placeholders",
       [](LDPortReference& p) { p.setName("clk&en<x>"); },
       {.name = "CLK_ampersand_EN_Less_Than_Character_X_Greater_Than_Character_"}},
      {"shape path equal to the name in another case",
       [](LDPortReference& p) { p.getDisplay()->getPinShape()->getShapePath() = "LINE"; },
       {.shape = shapeRef("Line", "Line")}},
      {"shape path of its own",
       [](LDPortReference& p) { p.getDisplay()->getPinShape()->getShapePath() = "lib/pins/Line"; },
       {.shape = shapeRef("Line", "lib/pins/Line")}},
      {"pin graphic lines inside the display, no custom shape",
       [](LDPortReference& p) { p.getDisplay()->getPinShape()->addGraphic(line(0, 0, 10, 0)); },
       {.inside = {lineXml(0, 0, 10, 0)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("ports");
    // The port joins the symbol before it is set up, so setUp changes the very object that the
    // writer will visit.
    c.setUp(*add(symbol, new LDPortReference("a")));
    Written written = writeCsm(symbol);
    EXPECT_EQ(bodyOf(written), portXml(c.expected));
    EXPECT_TRUE(written.complete);
  }
}

// Bundled, reference and plain ports must give the same default rows. All three are handled as
// LDPort*, so a difference could come only from the object's own type.
TEST(LACSMSymbolWriterPorts, EveryKindOfPortEndsAlike) {
  for (LDPort* port : std::vector<LDPort*>{new LDPortBundled("a"), new LDPortReference("a"), new LDPort("a")}) {
    SCOPED_TRACE(port->getClassName()->str());
    LDSymbol symbol("kinds");
    add(symbol, port);
    EXPECT_EQ(csmBody(symbol), portXml({}));
  }
}

// Builds the start tag alone. The shape reference and the graphics follow as rows of their own,
// and the caller adds the end tag.
std::string customShapeStart(int x, int y) {
  return "<custom-shape x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" reserved=\"0\">";
}

// A case holds its name, the way the symbol is built, the expected body and the text that names
// what was lost; an empty text means that the status holds. Standard shape names are matched
// without regard to case, so "dotclock" passes while "Wide" costs the status.
TEST(LACSMSymbolWriterPorts, PinShapesAndTheFunctionalityStatus) {
  expectStatusCases({
      {"standard shape in any case",
       [](LDSymbol& s) { add(s, new LDPortReference("a"))->getDisplay()->setPinShape(new LDPinShape("dotclock")); },
       portXml({.shape = shapeRef("dotclock", "")}),
       ""},
      {"non-standard shape",
       [](LDSymbol& s) {
         auto* shape = new LDPinShape("Wide");
         // The path equals the name but for case, so the name's spelling is written: "wide"
         // becomes "Wide".
         shape->getShapePath() = "wide";
         add(s, new LDPortReference("a"))->getDisplay()->setPinShape(shape);
       },
       portXml({.shape = shapeRef("Wide", "Wide")}),
       "port \"A\" with the pin shape \"Wide\""},
      {"custom shape beside the ports",
       [](LDSymbol& s) {
         auto* shape = add(s, new LDPinShape("sw", "CustomShape"));
         // A custom shape's reference loses the folders of its path, which leaves "sw".
         shape->getShapePath() = "lib/shapes/sw";
         // The start tag takes its x and y from this point; left unset, it gives 0 and 0.
         shape->headerPointTwo.set(7, 8);
         shape->addGraphic(line(0, 0, 0, 5));
       },
       {customShapeStart(7, 8), shapeRef("sw", "sw"), lineXml(0, 0, 0, 5), "</custom-shape>"},
       "custom shape \"sw\""},
      {"a pin-shape type outside a port display is a custom shape",
       [](LDSymbol& s) { add(s, new LDPinShape("Line", "pinshape"))->getShapePath() = "flat"; },
       {customShapeStart(0, 0), shapeRef("Line", "flat"), "</custom-shape>"},
       "custom shape \"Line\""},
      {"custom shape as a port's pin shape",
       [](LDSymbol& s) {
         // The type decides here, not the name: "Line" is a standard name, yet a CustomShape costs
         // the status. The shape appears twice, as the port's reference with the full path
         // "a/b/c", and inside the display as a custom shape whose path is cut to "c".
         auto* shape = new LDPinShape("Line", "CustomShape");
         shape->getShapePath() = "a/b/c";
         add(s, new LDPortReference("a"))->getDisplay()->setPinShape(shape);
       },
       portXml({.shape = shapeRef("Line", "a/b/c"),
                .inside = {customShapeStart(0, 0), shapeRef("Line", "c"), "</custom-shape>"}}),
       "custom shape \"Line\""},
  });
}

TEST(LACSMSymbolWriterProperties, PropertyLines) {
  struct Case {
    const char* name;
    std::function<void(LDSymbol&)> build;
    // Values that stand for an empty one while the case runs. Case is ignored, so "none" meets
    // "NONE", and the entries "a" and "b" together match "a/b". A symbol property that matches is
    // still written, with an empty value, whereas one that is empty from the start is passed over.
    std::vector<std::string> placeholder;
    Rows expected;
  };
  const Case cases[] = {
      {"symbol property", [](LDSymbol& s) { addProperty(s, "REF", "U1"); }, {}, {propertyXml("REF", "U1")}},
      {"display values",
       [](LDSymbol& s) {
         // The positional values expected below are justification 1, colour 4, height 23 (from
         // 20), name hidden, value shown, x -5, y 7 and rotation 90.
         LDDisplayAttrProperty* d = addProperty(s, "REF", "U1");
         d->setLocation(-5, 7);
         d->setRotation(new LBRotation(1, 1));
         d->setCharHeight(20);
         d->setJustification(new LBJustification('C'));
         d->getPropVisibility()->setTypeId(0, LDPropVisibility::kValueOnly, nullptr);
         d->setColor(new LBColor(4));
       },
       {},
       {propertyXml("REF", "U1", {1, 4, 23, 0, 1, -5, 7, 90})}},
      {"right justified, name only",
       [](LDSymbol& s) {
         LDDisplayAttrProperty* d = addProperty(s, "REF", "U1");
         d->setJustification(new LBJustification('R'));
         d->getPropVisibility()->setTypeId(0, LDPropVisibility::kNameOnly, nullptr);
       },
       {},
       {propertyXml("REF", "U1", {.justification = 2, .valueShown = 0})}},
      {"placeholders in name and value",
       [](LDSymbol& s) { addProperty(s, "A<B", "x>y&z"); },
       {},
       {propertyXml("A_Less_Than_Character_B", "x_Greater_Than_Character_y_ampersand_z")}},
      {"quotes stripped from the value",
       [](LDSymbol& s) { addProperty(s, "V", "\"a\"b\""); },
       {},
       {propertyXml("V", "ab")}},
      {"a pair of quotes is empty", [](LDSymbol& s) { addProperty(s, "V", "\"\""); }, {}, {propertyXml("V", "")}},
      {"parameter", [](LDSymbol& s) { addProperty(s, "V", "10k")->setParameter(true); }, {},
       {propertyXml("V", "10k\\PARAMETER")}},
      {"placeholder in another case", [](LDSymbol& s) { addProperty(s, "V", "none"); }, {"NONE"},
       {propertyXml("V", "")}},
      {"placeholder of several entries", [](LDSymbol& s) { addProperty(s, "V", "a/b"); }, {"a", "b"},
       {propertyXml("V", "")}},
      {"empty value is passed over", [](LDSymbol& s) { addProperty(s, "V", ""); }, {}, {}},
      {"empty name is passed over", [](LDSymbol& s) { addProperty(s, "", "U1"); }, {}, {}},
      {"property without display", [](LDSymbol& s) { s.addProperty(new LDProperty("REF", "U1")); }, {}, {}},
      {"port properties at the port's end, without the parameter mark",
       [](LDSymbol& s) {
         LDPortReference* port = add(s, new LDPortReference("a"));
         // On a symbol this flag appends \PARAMETER to the value; on a port the value stays a bare
         // 7.
         addProperty(*port, "PIN", "7")->setParameter(true);
         port->addProperty(new LDProperty("UNSHOWN", "1"));
         // A port writes a property with an empty value, though a symbol passes it over.
         addProperty(*port, "EMPTY", "");
       },
       {},
       portXml({.properties = {propertyXml("PIN", "7"), propertyXml("EMPTY", "")}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to exist before csmBody runs, and lives for one pass of the loop so that a placeholder
    // belongs to its own case.
    ScopedEmptyProperty placeholder(c.placeholder);
    LDSymbol symbol("properties");
    c.build(symbol);
    EXPECT_EQ(csmBody(symbol), c.expected);
  }
}

// Up to 255 characters, a value keeps the property's name. A longer one is cut every 255
// characters and its chunks are numbered from 0: 511 characters give DESC0 and DESC1 of 255 each
// and DESC2 of 1, while 510 leave no empty third chunk. On a symbol, VALID_PACK_TYPE is instead
// cut off after 255 and the rest is dropped.
TEST(LACSMSymbolWriterProperties, LongValuesAreSplitIntoNamedChunks) {
  // One expected row as a slice of the value: {"DESC1", 255, 1} is the 256th character alone.
  struct Chunk {
    const char* name;
    int from;
    int length;
  };
  struct Case {
    const char* name;
    const char* property;
    int length;
    bool onPort;
    bool parameter;
    std::vector<Chunk> chunks;
  };
  const Case cases[] = {
      {"255 characters", "DESC", 255, false, false, {{"DESC", 0, 255}}},
      {"256 characters", "DESC", 256, false, false, {{"DESC0", 0, 255}, {"DESC1", 255, 1}}},
      {"510 characters", "DESC", 510, false, false, {{"DESC0", 0, 255}, {"DESC1", 255, 255}}},
      {"511 characters", "DESC", 511, false, false, {{"DESC0", 0, 255}, {"DESC1", 255, 255}, {"DESC2", 510, 1}}},
      {"parameter marks every chunk", "DESC", 256, false, true, {{"DESC0", 0, 255}, {"DESC1", 255, 1}}},
      {"port property", "DESC", 256, true, false, {{"DESC0", 0, 255}, {"DESC1", 255, 1}}},
      {"VALID_PACK_TYPE keeps its first chunk", "VALID_PACK_TYPE", 300, false, false, {{"VALID_PACK_TYPE", 0, 255}}},
      {"in any case", "valid_pack_type", 600, false, false, {{"valid_pack_type", 0, 255}}},
      {"but is split on a port", "VALID_PACK_TYPE", 300, true, false,
       {{"VALID_PACK_TYPE0", 0, 255}, {"VALID_PACK_TYPE1", 255, 45}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = valueOfLength(c.length);
    LDSymbol symbol("chunks");
    // The cast gives both branches one base type, so owner refers to the real object. The port is
    // added just for the cases that want it, since its own rows would otherwise turn up in the
    // body.
    LDDbObject& owner = c.onPort ? static_cast<LDDbObject&>(*add(symbol, new LDPortReference("a"))) : symbol;
    addProperty(owner, c.property, value)->setParameter(c.parameter);
    Rows chunks;
    for (const Chunk& chunk : c.chunks) {
      // The mark is added after the split and does not count towards the limit: a full chunk is
      // 255 characters plus \PARAMETER.
      chunks.push_back(
          propertyXml(chunk.name, value.substr(chunk.from, chunk.length) + (c.parameter ? "\\PARAMETER" : "")));
    }
    EXPECT_EQ(csmBody(symbol), c.onPort ? portXml({.properties = chunks}) : chunks);
  }
}

TEST(LACSMSymbolWriterGate, HiddenPortsWriteNothingAndWhatFollowsIsWritten) {
  struct Case {
    const char* name;
    std::function<void(LDSymbol&)> build;
    Rows expected;
  };
  // Gives the port one line in its pin shape at an x chosen by the case, so the rows tell which
  // port's graphics came through. The cases capture this lambda by reference, so it has to outlive
  // them.
  auto portWithShapeLine = [](LDSymbol& s, const char* name, bool displayed, int x) {
    auto* port = add(s, new LDPortReference(name));
    port->setDisplayed(displayed);
    port->getDisplay()->getPinShape()->addGraphic(line(x, 0, x, 10));
    return port;
  };
  const Case cases[] = {
      {"displayed port", [&](LDSymbol& s) { portWithShapeLine(s, "a", true, 1); },
       portXml({.inside = {lineXml(1, 0, 1, 10)}})},
      {"hidden port with its graphics, a custom shape and a property",
       [&](LDSymbol& s) {
         LDPortReference* port = portWithShapeLine(s, "a", false, 1);
         LDPinShape* shape = port->getDisplay()->getPinShape();
         auto* group = new LDGroup();
         shape->addGraphic(group);
         add(*group, new LDRectangle(0, 0, 5, 5));
         // In a displayed port a custom shape costs the status. Here the status must stay
         // complete, because the port is hidden.
         auto* custom = new LDPinShape("sw", "CustomShape");
         port->getDisplay()->setPinShape(custom);
         addProperty(*port, "PIN", "1");
       },
       {}},
      {"graphics after a hidden port",
       [&](LDSymbol& s) {
         portWithShapeLine(s, "a", false, 1);
         // Shows that the gate has opened again: a gate left closed by the port would swallow this
         // line.
         add(s, line(2, 0, 2, 10));
       },
       {lineXml(2, 0, 2, 10)}},
      {"displayed port after a hidden one",
       [&](LDSymbol& s) {
         portWithShapeLine(s, "a", false, 1);
         portWithShapeLine(s, "b", true, 2);
       },
       portXml({.name = "B", .inside = {lineXml(2, 0, 2, 10)}})},
      {"symbol properties around a hidden port",
       [&](LDSymbol& s) {
         addProperty(s, "REF", "U1");
         portWithShapeLine(s, "a", false, 1);
         addProperty(s, "VAL", "1k");
       },
       {propertyXml("REF", "U1"), propertyXml("VAL", "1k")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("gate");
    c.build(symbol);
    Written written = writeCsm(symbol);
    EXPECT_EQ(bodyOf(written), c.expected);
    EXPECT_TRUE(written.complete) << "nothing of a hidden port counts: " << written.loss;
  }
}

// The gate closed by hand: the frame is written all the same, a group writes nothing and leaves the
// status as it was, and an end whose start was not written is not written either.
TEST(LACSMSymbolWriterGate, ClosedGateLeavesFrameAndStatus) {
  LDSymbol symbol("gate");
  auto* hidden = add(symbol, new LDPortReference("h"));
  hidden->setDisplayed(false);
  LDGroup group;
  // Needs a length, because a line of zero length is dropped even with the gate open.
  LDLine2D probe(0, 0, 1, 0);
  LBStatus status;
  LACSMSymbolWriter writer(&status, nullptr, "unused");
  // Closes the gate before the symbol starts, so the start and the header are written through a
  // closed gate.
  writer.visitStartLDDisplayAttrSymbolPort(hidden->getDisplay());
  writer.visitStartLDSymbol(&symbol);
  writer.visitStartLDGroup(&group);
  // Dropped here, while the same call further down is written; that is why the expected text holds
  // a single line.
  writer.visitLDLine2D(&probe);
  writer.visitLDDisplayAttrProperty(nullptr);  // the end of a property display opens the gate
  // The gate is open by now, but the group's start was held back. Writing this end tag would leave
  // the XML malformed.
  writer.visitLDGroup(&group);
  writer.visitLDLine2D(&probe);
  writer.visitLDSymbol(&symbol);
  EXPECT_EQ(joinedLines(*writer.getSymbolStrList()),
            std::string(kSymbolStart) + "\n" + header("gate", 0, 0, 0, 0) + "\n" + lineXml(0, 0, 1, 0) + "\n" +
                kSymbolEnd + "\n");
  EXPECT_EQ(xmlProblem(joinedLines(*writer.getSymbolStrList())), "");
  // A group written through an open gate turns this false; one that starts behind a closed gate
  // does not.
  EXPECT_TRUE(writer.getCsmFunctionalityStatus());
}

}  // namespace
