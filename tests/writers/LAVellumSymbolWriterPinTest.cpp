// Pin rows, property rows, bubble groups and the write gate of LAVellumSymbolWriter.
#include <gtest/gtest.h>

#include <functional>

#include "VellumWriterSupport.h"

using namespace vellum_test;

namespace {

// The rows pin down the field order: hot spot, upper-cased name, name location, bubbleable flag,
// filled flag, height, rotation, justification. A bubbleable pin gets five more values right after
// its flag: bubbled and the four bubble line coordinates. Made bubbleable and nothing else, the
// default pin turns from 30 40 0 1 47 0 L into 30 40 1 0 0 0 0 0 1 47 0 L.
TEST(LAVellumSymbolWriterPins, PinRows) {
  struct Case {
    const char* name;
    // Runs after the hot spot and the name location are set, so a case states just the display
    // values it is about and the rest of its row stays at the defaults.
    std::function<void(LDDisplayAttrSymbolPort&)> setUp;
    const char* expected;
  };
  const Case cases[] = {
      {"short row with the defaults", [](LDDisplayAttrSymbolPort&) {}, "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"long row",
       [](LDDisplayAttrSymbolPort& d) {
         // Bubbleable alone selects the long form. The next case leaves the pin unbubbled and
         // still expects the five extra values, as zeros.
         d.setBubbleable(true);
         d.setBubbled(true);
         d.getBubbleLine()->setPoints(1, 2, 3, 4);
         d.setFilled(false);
         // The height is converted on its way out and not copied: 10 is written as 11.
         d.setHeight(10);
         // The second argument counts quarter turns, and a pin row holds that count and not
         // degrees, so 270 degrees is written as 3. Four full quarters and the id 45 both fall
         // back to 0.
         d.setRotation(new LBRotation(1, 3));
         // The justification id is a character code. A printable ASCII character goes out as it
         // is, even one without a meaning here such as x. Id 0, a blank, a line feed and 200
         // become L; a line feed let through would break the row in two.
         d.setJustification(new LBJustification('R'));
       },
       "C 10 20 \"IN%S\" 30 40 1 1 1 2 3 4 0 11 3 R"},
      {"bubbleable, not bubbled", [](LDDisplayAttrSymbolPort& d) { d.setBubbleable(true); },
       "C 10 20 \"IN%S\" 30 40 1 0 0 0 0 0 1 47 0 L"},
      {"rotation 90", [](LDDisplayAttrSymbolPort& d) { d.setRotation(new LBRotation(1, 1)); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 1 L"},
      {"rotation 180", [](LDDisplayAttrSymbolPort& d) { d.setRotation(new LBRotation(1, 2)); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 2 L"},
      {"rotation 45 counts as none",
       [](LDDisplayAttrSymbolPort& d) { d.setRotation(withId<LBRotation>(45)); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"rotation 360 counts as none", [](LDDisplayAttrSymbolPort& d) { d.setRotation(new LBRotation(1, 4)); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"centred", [](LDDisplayAttrSymbolPort& d) { d.setJustification(new LBJustification('C')); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 C"},
      {"any printable letter",
       [](LDDisplayAttrSymbolPort& d) { d.setJustification(new LBJustification('x')); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 x"},
      {"justification id 0", [](LDDisplayAttrSymbolPort& d) { d.setJustification(new LBJustification()); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"blank justification",
       [](LDDisplayAttrSymbolPort& d) { d.setJustification(new LBJustification(' ')); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"justification beyond ASCII",
       [](LDDisplayAttrSymbolPort& d) { d.setJustification(withId<LBJustification>(200)); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
      {"control character as justification",
       [](LDDisplayAttrSymbolPort& d) { d.setJustification(withId<LBJustification>('\n')); },
       "C 10 20 \"IN%S\" 30 40 0 1 47 0 L"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new symbol for each case keeps the display objects set up by one case out of the rows of
    // the next.
    LDSymbol symbol("pins");
    // The lower-case name with a percent sign checks two things at once: the name is upper-cased,
    // and its %s reaches the row as text and is not taken as a format.
    LDDisplayAttrSymbolPort* display = addPort(symbol, "in%s", true)->getDisplay();
    display->getHotSpot()->set(10, 20);
    display->setNameLocation(30, 40);
    c.setUp(*display);
    EXPECT_EQ(bodyRows(symbol), Rows{c.expected});
  }
}

TEST(LAVellumSymbolWriterPins, BundledPinsAreWrittenAlike) {
  LDSymbol symbol("bundle");
  // Nothing is set on the bundled port, so its row shows the bare defaults: both positions at 0 0,
  // and the same tail 0 1 47 0 L as an ordinary pin.
  add(symbol, new LDPortBundled("bus"));
  EXPECT_EQ(bodyRows(symbol), Rows{"C 0 0 \"BUS\" 0 0 0 1 47 0 L"});
}

// The row of a property displayed at (10, 20) with no other display values set.
std::string propertyRow(char letter, const std::string& name, const std::string& value) {
  // Name and value go in unchanged, so callers pass the text as it should look in the file, with
  // quotes already removed and any \PARAMETER already appended. The tail after the location
  // carries the defaults: rotation 0, height 0, justification 0, name and value both visible as 1
  // 1, colour 0.
  return std::string(1, letter) + " \"" + name + "\" \"" + value + "\" 10 20 0 0 0 0 0 0 0 1 1 0 0";
}

TEST(LAVellumSymbolWriterProperties, PropertyRows) {
  struct Case {
    const char* name;
    std::function<void(LDSymbol&)> build;
    // The configured text that stands for an empty value. It has to match the whole value,
    // ignoring case: with <empty> configured, <EMPTY> is written as an empty value, while <empty>x
    // and the same word between blanks are kept. Two entries match their texts joined by a slash,
    // so none and nil cover None/Nil.
    std::vector<std::string> placeholder;
    // Compared with the complete list of body rows. An empty list therefore demands that the
    // property leaves no trace, as with a missing display, an empty name or a hidden port.
    Rows expected;
  };
  const Case cases[] = {
      {"body property",
       [](LDSymbol& s) { addProperty(s, "REF", "U1"); },
       {},
       {propertyRow('P', "REF", "U1")}},
      {"display values",
       [](LDSymbol& s) {
         // These setters map onto the row as follows: location -5 7, rotation 90, height 23,
         // justification 1, visibility 0 1 and colour 4. Unlike a pin row, a property row gives
         // the rotation in degrees and the justification as a number: 0 by default, 1 for C, 2 for
         // R.
         LDDisplayAttrProperty* d = addProperty(s, "REF", "U1");
         d->setLocation(-5, 7);
         d->setRotation(new LBRotation(1, 1));
         // The height is converted here too, from 20 to 23, whereas a height that was not set
         // stays 0.
         d->setCharHeight(20);
         d->setJustification(new LBJustification('C'));
         // Visibility becomes two flags, name before value: value only gives 0 1, name only 1 0,
         // hidden 0 0 and the default 1 1. A hidden property still gets its row, unlike a property
         // of a hidden port.
         d->getPropVisibility()->setTypeId(0, LDPropVisibility::kValueOnly, nullptr);
         d->setColor(new LBColor(4));
       },
       {},
       {"P \"REF\" \"U1\" -5 7 90 0 23 0 0 1 0 0 1 0 4"}},
      {"right justified, name only",
       [](LDSymbol& s) {
         LDDisplayAttrProperty* d = addProperty(s, "REF", "U1");
         d->setJustification(new LBJustification('R'));
         d->getPropVisibility()->setTypeId(0, LDPropVisibility::kNameOnly, nullptr);
       },
       {},
       {"P \"REF\" \"U1\" 10 20 0 0 0 0 0 2 0 1 0 0 0"}},
      {"hidden",
       [](LDSymbol& s) { addProperty(s, "REF", "U1")->getPropVisibility()->setTypeId(0, 0, nullptr); },
       {},
       {"P \"REF\" \"U1\" 10 20 0 0 0 0 0 0 0 0 0 0 0"}},
      {"pin property",
       [](LDSymbol& s) { addProperty(*addPort(s, "a", true), "PIN", "7"); },
       {},
       {"C 0 0 \"A\" 0 0 0 1 47 0 L", propertyRow('X', "PIN", "7")}},
      {"pin property of a hidden port",
       [](LDSymbol& s) { addProperty(*addPort(s, "a", false), "PIN", "7"); },
       {},
       {}},
      {"property without display", [](LDSymbol& s) { s.addProperty(new LDProperty("REF", "U1")); }, {}, {}},
      {"empty name", [](LDSymbol& s) { addProperty(s, "", "U1"); }, {}, {}},
      {"double quotes removed",
       [](LDSymbol& s) { addProperty(s, "V", "\"a\"b\""); },
       {},
       {propertyRow('P', "V", "ab")}},
      {"parameter",
       [](LDSymbol& s) { addProperty(s, "V", "10k")->setParameter(true); },
       {},
       {propertyRow('P', "V", "10k\\PARAMETER")}},
      {"percent signs",
       [](LDSymbol& s) { addProperty(s, "%s%d", "%n%s%%"); },
       {},
       {propertyRow('P', "%s%d", "%n%s%%")}},
      {"empty value", [](LDSymbol& s) { addProperty(s, "V", ""); }, {}, {propertyRow('P', "V", "")}},
      {"placeholder in another case",
       [](LDSymbol& s) { addProperty(s, "V", "<EMPTY>"); },
       {"<empty>"},
       {propertyRow('P', "V", "")}},
      {"placeholder of two entries",
       [](LDSymbol& s) { addProperty(s, "V", "None/Nil"); },
       {"none", "nil"},
       {propertyRow('P', "V", "")}},
      {"placeholder on a pin property",
       [](LDSymbol& s) { addProperty(*addPort(s, "a", true), "PIN", "?"); },
       {"?"},
       {"C 0 0 \"A\" 0 0 0 1 47 0 L", propertyRow('X', "PIN", "")}},
      {"placeholder inside a value",
       [](LDSymbol& s) { addProperty(s, "V", "<empty>x"); },
       {"<empty>"},
       {propertyRow('P', "V", "<empty>x")}},
      {"placeholder with blanks around it is a value",
       [](LDSymbol& s) { addProperty(s, "V", " <empty> "); },
       {"<empty>"},
       {propertyRow('P', "V", " <empty> ")}},
      {"no placeholder configured",
       [](LDSymbol& s) { addProperty(s, "V", "<empty>"); },
       {},
       {propertyRow('P', "V", "<empty>")}},
      {"bubble group",
       [](LDSymbol& s) { addProperty(s, "BUBBLE_GROUP", "A,B"); },
       {},
       {"B", "(\"A\",\"B\")", "END"}},
      {"bubble group in lower case, quoted members",
       [](LDSymbol& s) { addProperty(s, "bubble_group", "\"A\",\"B\",C"); },
       {},
       {"B", "(\"A\",\"B\",\"C\")", "END"}},
      {"parameter bubble group: the marker ends the last member",
       [](LDSymbol& s) { addProperty(s, "BUBBLE_GROUP", "A,B")->setParameter(true); },
       {},
       {"B", "(\"A\",\"B\\PARAMETER\")", "END"}},
      {"empty bubble group", [](LDSymbol& s) { addProperty(s, "Bubble_Group", ""); }, {}, {"B", "()", "END"}},
      {"bubble group with an empty member",
       [](LDSymbol& s) { addProperty(s, "BUBBLE_GROUP", "A,,B"); },
       {},
       {"B", "(\"A\",\"\",\"B\")", "END"}},
      {"bubble group name on a pin",
       [](LDSymbol& s) { addProperty(*addPort(s, "a", true), "BUBBLE_GROUP", "A,B"); },
       {},
       {"C 0 0 \"A\" 0 0 0 1 47 0 L", propertyRow('X', "BUBBLE_GROUP", "A,B")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to be a named object: a temporary would be gone at the end of this statement, before
    // bodyRows writes the symbol. It is created for cases with an empty list too, so that they
    // state their own setting.
    ScopedEmptyProperty placeholder(c.placeholder);
    LDSymbol symbol("properties");
    c.build(symbol);
    EXPECT_EQ(bodyRows(symbol), c.expected);
  }
}

// A value of the given length whose characters tell their position.
TEST(LAVellumSymbolWriterProperties, LongValuesAreSplitIntoNamedChunks) {
  // One expected row: its property name, and the part of the full value it carries as a start
  // offset and a length.
  struct Chunk {
    const char* rowName;
    int from;
    int length;
  };
  struct Case {
    const char* name;
    const char* property;
    int length;
    bool onPin;
    bool parameter;
    std::vector<Chunk> chunks;
  };
  // The limit is 255 characters a row. A value of 255 keeps its plain name; one more character
  // turns DESC into DESC0 with 255 and DESC1 with 1. VALID_PACK_TYPE, in any case and on pins as
  // well, is cut to its first 255 characters instead and keeps its name, so the rest of the value
  // is dropped.
  const Case cases[] = {
      {"255 characters", "DESC", 255, false, false, {{"DESC", 0, 255}}},
      {"256 characters", "DESC", 256, false, false, {{"DESC0", 0, 255}, {"DESC1", 255, 1}}},
      {"510 characters", "DESC", 510, false, false, {{"DESC0", 0, 255}, {"DESC1", 255, 255}}},
      {"511 characters",
       "DESC",
       511,
       false,
       false,
       {{"DESC0", 0, 255}, {"DESC1", 255, 255}, {"DESC2", 510, 1}}},
      {"600 characters",
       "DESC",
       600,
       false,
       false,
       {{"DESC0", 0, 255}, {"DESC1", 255, 255}, {"DESC2", 510, 90}}},
      {"pin property", "DESC", 300, true, false, {{"DESC0", 0, 255}, {"DESC1", 255, 45}}},
      {"parameter marks every chunk", "DESC", 300, false, true, {{"DESC0", 0, 255}, {"DESC1", 255, 45}}},
      {"VALID_PACK_TYPE is cut", "VALID_PACK_TYPE", 300, false, false, {{"VALID_PACK_TYPE", 0, 255}}},
      {"in any case", "valid_pack_type", 600, false, false, {{"valid_pack_type", 0, 255}}},
      {"and on a pin", "VALID_PACK_TYPE", 300, true, false, {{"VALID_PACK_TYPE", 0, 255}}},
      {"a parameter too", "VALID_PACK_TYPE", 256, false, true, {{"VALID_PACK_TYPE", 0, 255}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string value = valueOfLength(c.length);
    LDSymbol symbol("chunks");
    // The cast gives both branches a common type, since a port and a symbol are different classes.
    // Just the chosen branch is evaluated, so the port, and with it a C row, exists for pin cases
    // alone.
    LDDbObject& owner = c.onPin ? static_cast<LDDbObject&>(*addPort(symbol, "a", true)) : symbol;
    addProperty(owner, c.property, value)->setParameter(c.parameter);
    Rows expected;
    // The row of a pin comes before the rows of its properties.
    if (c.onPin) expected.push_back("C 0 0 \"A\" 0 0 0 1 47 0 L");
    for (const Chunk& chunk : c.chunks) {
      // The marker is added after the split, to each chunk, and does not count towards the limit:
      // a full chunk of a parameter holds 255 characters plus the 10 of \PARAMETER.
      expected.push_back(
          propertyRow(c.onPin ? 'X' : 'P', chunk.rowName,
                      value.substr(chunk.from, chunk.length) + (c.parameter ? "\\PARAMETER" : "")));
    }
    EXPECT_EQ(bodyRows(symbol), expected);
  }
}

// Cut into named chunks a bubble group would come back as properties; it stays one group.
TEST(LAVellumSymbolWriterProperties, LongBubbleGroupStaysOneGroup) {
  std::string members;
  std::string list;
  // Builds the property value and the expected list side by side: NET0,NET1 in members becomes
  // "NET0","NET1" in list.
  for (int i = 0; i < 60; ++i) {
    const std::string name = "NET" + std::to_string(i);
    members += (i > 0 ? "," : "") + name;
    list += (i > 0 ? ",\"" : "\"") + name + "\"";
  }
  // Guards the test itself: below the limit no split would be due and the check would prove
  // nothing. The 60 names take 290 characters and the commas 59, so the value has 349.
  ASSERT_GT(members.size(), 255u);
  LDSymbol symbol("group");
  addProperty(symbol, "BUBBLE_GROUP", members);
  EXPECT_EQ(bodyRows(symbol), (Rows{"B", "(" + list + ")", "END"}));
}

TEST(LAVellumSymbolWriterGate, GraphicsOfHiddenPinsAreLeftOut) {
  struct Case {
    const char* name;
    std::function<void(LDSymbol&)> build;
    Rows expected;
  };
  // Adds a port whose pin shape holds one vertical line at x. The x coordinate shows up in the L
  // row, so a case with two pins can tell whose line was written.
  auto pinWithShapeLine = [](LDSymbol& s, const char* name, bool displayed, int x) {
    LDPortReference* port = addPort(s, name, displayed);
    port->getDisplay()->getPinShape()->addGraphic(line(x, 0, x, 10));
    return port;
  };
  const Case cases[] = {
      {"displayed pin: shape lines, then its row",
       [&](LDSymbol& s) { pinWithShapeLine(s, "a", true, 1); },
       {"L 1 0 1 10 -1 0", "C 0 0 \"A\" 0 0 0 1 47 0 L"}},
      {"hidden pin gives nothing", [&](LDSymbol& s) { pinWithShapeLine(s, "a", false, 1); }, {}},
      {"every graphic kind inside a hidden pin",
       [&](LDSymbol& s) {
         // Every kind has its own way into the output, so each could slip past the gate by itself.
         // One stray row from any of them fails the case.
         LDPinShape* shape = addPort(s, "a", false)->getDisplay()->getPinShape();
         shape->addGraphic(new LDRectangle(0, 0, 5, 5));
         shape->addGraphic(figure<LDPolyLine>({{0, 0}, {1, 1}}));
         shape->addGraphic(figure<LDPolygon>({{0, 0}, {1, 1}}));
         shape->addGraphic(new LDArc(0, 0, 1, 1, 0, 90));
         shape->addGraphic(new LDCommentText("t", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr));
         shape->addGraphic(new LDBitmap(0, 0, 1, 1, "x.bmp"));
       },
       {}},
      {"graphics after a hidden pin",
       [&](LDSymbol& s) {
         // The line added next belongs to the symbol and not to the pin, so it must come out: the
         // gate has to be open again once the hidden pin is done.
         pinWithShapeLine(s, "a", false, 1);
         add(s, line(2, 0, 2, 10));
       },
       {"L 2 0 2 10 -1 0"}},
      {"displayed pin after a hidden pin",
       [&](LDSymbol& s) {
         pinWithShapeLine(s, "a", false, 1);
         pinWithShapeLine(s, "b", true, 2);
       },
       {"L 2 0 2 10 -1 0", "C 0 0 \"B\" 0 0 0 1 47 0 L"}},
      {"hidden pin with a property, then graphics",
       [&](LDSymbol& s) {
         // The property of a hidden pin closes the gate as well, so it too must not stay closed
         // for the line that follows.
         addProperty(*pinWithShapeLine(s, "a", false, 1), "PIN", "1");
         add(s, line(2, 0, 2, 10));
       },
       {"L 2 0 2 10 -1 0"}},
      {"body properties around a hidden pin",
       [&](LDSymbol& s) {
         addProperty(s, "REF", "U1");
         pinWithShapeLine(s, "a", false, 1);
         // The unnamed property gives no row of its own, and it must not disturb the gate for the
         // line after it either.
         addProperty(s, "", "unnamed");
         add(s, line(2, 0, 2, 10));
       },
       {propertyRow('P', "REF", "U1"), "L 2 0 2 10 -1 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("gate");
    c.build(symbol);
    EXPECT_EQ(bodyRows(symbol), c.expected);
  }
}

// The gate as the visits leave it, probed with a line after a sequence of visits.
TEST(LAVellumSymbolWriterGate, VisitsOpenAndCloseTheGate) {
  // Stands for one visit call each. The calls are made directly, so a case can use sequences that
  // a normal walk over a symbol would not produce, such as entering a hidden pin and leaving
  // another one.
  enum Event {
    EnterHiddenPin,
    LeaveHiddenPin,
    EnterPin,
    LeavePin,
    EnterHiddenPinProperty,
    EnterBodyProperty,
    EnterUnnamedProperty,
    LeaveProperty
  };
  struct Case {
    const char* name;
    std::vector<Event> events;
    // Whether a line visited after the events is written. Entering can close the gate but does not
    // open it; leaving a pin or a property opens it, whichever object is passed.
    bool open;
  };
  const Case cases[] = {
      {"new writer", {}, true},
      {"entering a hidden pin", {EnterHiddenPin}, false},
      {"leaving a hidden pin", {EnterHiddenPin, LeaveHiddenPin}, true},
      {"entering a displayed pin keeps a closed gate", {EnterHiddenPin, EnterPin}, false},
      {"leaving a displayed pin", {EnterHiddenPin, LeavePin}, true},
      {"entering a property of a hidden pin", {EnterHiddenPinProperty}, false},
      {"entering a body property keeps a closed gate", {EnterHiddenPin, EnterBodyProperty}, false},
      {"an unnamed property keeps a closed gate", {EnterHiddenPin, EnterUnnamedProperty}, false},
      {"an unnamed property keeps an open gate", {EnterUnnamedProperty}, true},
      {"leaving a property", {EnterHiddenPinProperty, LeaveProperty}, true},
  };
  // The visited objects are shared by the cases, while the writer is created anew in each, so
  // every sequence starts from an open gate.
  LDSymbol symbol("gate");
  LDPortReference* hiddenPort = addPort(symbol, "h", false);
  LDDisplayAttrSymbolPort* hiddenPin = hiddenPort->getDisplay();
  LDDisplayAttrSymbolPort* pin = addPort(symbol, "p", true)->getDisplay();
  LDDisplayAttrProperty* hiddenPinProperty = addProperty(*hiddenPort, "PIN", "1");
  LDDisplayAttrProperty* bodyProperty = addProperty(symbol, "REF", "U1");
  LDDisplayAttrProperty* unnamedProperty = addProperty(symbol, "", "x");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LBStatus status;
    LAVellumSymbolWriter writer(&status, nullptr, "unused");
    for (Event event : c.events) {
      switch (event) {
        case EnterHiddenPin:
          writer.visitStartLDDisplayAttrSymbolPort(hiddenPin);
          break;
        case LeaveHiddenPin:
          writer.visitLDDisplayAttrSymbolPort(hiddenPin);
          break;
        case EnterPin:
          writer.visitStartLDDisplayAttrSymbolPort(pin);
          break;
        case LeavePin:
          writer.visitLDDisplayAttrSymbolPort(pin);
          break;
        case EnterHiddenPinProperty:
          writer.visitStartLDDisplayAttrProperty(hiddenPinProperty);
          break;
        case EnterBodyProperty:
          writer.visitStartLDDisplayAttrProperty(bodyProperty);
          break;
        case EnterUnnamedProperty:
          writer.visitStartLDDisplayAttrProperty(unnamedProperty);
          break;
        case LeaveProperty:
          // The body property is passed even where the property of a hidden pin was entered, which
          // shows that leaving opens the gate without regard to the object.
          writer.visitLDDisplayAttrProperty(bodyProperty);
          break;
      }
    }
    LDLine2D probe(0, 0, 1, 1);
    // Taken after the events, because those visits may add rows themselves; the difference then
    // counts the probe line alone.
    const int before = writer.getSymbolStrList()->getSize();
    writer.visitLDLine2D(&probe);
    EXPECT_EQ(writer.getSymbolStrList()->getSize() - before, c.open ? 1 : 0);
  }
}

}  // namespace
