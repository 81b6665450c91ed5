// The symbol template writer: the lines of every template class, the value orders, the lists of a
// pin property template, and values that XML would otherwise not carry.
#include <expat.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "LDSymbolTemplateWriter.h"
#include "XmlCheck.h"
#include "dovrin/dovrin.h"

namespace {

// The lines a writer gives for one template object.
std::vector<std::string> linesOf(LDTemplateObject& object) {
  LBStatus status;
  // This list goes to the constructor and must still be empty after the walk; the lines are read
  // from getSymbolStrList instead.
  LBListString unused;
  LDSymbolTemplateWriter writer(&status, &unused);
  EXPECT_EQ(object.accept(&writer), &status);
  EXPECT_EQ(unused.getSize(), 0) << "the writer keeps its lines in a list of its own";
  std::vector<std::string> lines;
  LBListString& out = *writer.getSymbolStrList();
  // Each line is copied into a std::string, since the writer and its list are destroyed when this
  // function returns.
  for (int i = 0; i < out.getSize(); ++i) lines.push_back(out.getStringAt(i)->str());
  return lines;
}

// The line feeds added here fall outside the value elements, so parsed ignores them.
std::string documentOf(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// What a reader of the document sees: every element but the value elements as its name, every
// value element as "<position>=<text>", in document order.
std::vector<std::string> parsed(const std::string& document) {
  struct State {
    std::vector<std::string> events;
    // Points at the event that is collecting text and is null outside a value element. It points
    // into the vector, so it holds only until the next push_back; the end tag clears it before
    // another element starts.
    std::string* value = nullptr;
  } state;
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetUserData(parser, &state);
  XML_SetElementHandler(
      parser,
      [](void* data, const XML_Char* name, const XML_Char**) {
        auto* s = static_cast<State*>(data);
        std::string element(name);
        // A search limited to position 0 tests for a prefix. "Text4" becomes "4=", and its
        // character data is appended behind the equals sign.
        if (element.rfind("Text", 0) == 0) {
          s->events.push_back(element.substr(4) + "=");
          s->value = &s->events.back();
        } else {
          s->events.push_back(element);
        }
      },
      [](void* data, const XML_Char*) { static_cast<State*>(data)->value = nullptr; });
  // Expat may deliver one value in several pieces, without a closing NUL, so each piece is
  // appended by its length. Text outside a value element is dropped.
  XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* text, int length) {
    auto* s = static_cast<State*>(data);
    if (s->value != nullptr) s->value->append(text, static_cast<std::size_t>(length));
  });
  // XML_TRUE marks this as the whole document, so an element left open counts as an error.
  bool fine =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_ERROR;
  XML_ParserFree(parser);
  EXPECT_TRUE(fine) << xmlProblem(document) << "\n" << document;
  return state.events;
}

std::vector<std::string> parsedLines(LDTemplateObject& object) {
  return parsed(documentOf(linesOf(object)));
}

TEST(LDSymbolTemplateWriter, EmptyTemplateIsTwoLines) {
  LDSymbolTemplate root;
  EXPECT_EQ(linesOf(root), (std::vector<std::string>{"<SymbolTemplate>", "</SymbolTemplate>"}));
}

// Each line takes its object's attributes in its own order; the elements name the declared
// positions, so a reader sees which attribute went where.
TEST(LDSymbolTemplateWriter, ValueOrders) {
  // Every value carries its own position, such as a4 at position 4. A result of "4=a4" thus checks
  // two things at once: the element names the right position, and its place in the list shows the
  // writing order.
  struct Case {
    const char* what;
    std::unique_ptr<LDTemplateObject> object;
    std::vector<std::string> expected;
  };
  Case cases[4];
  cases[0] = {"graphic template: fourth first",
              std::make_unique<LDSymbolGraphicTemplate>(
                  std::initializer_list<const char*>{"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8"}),
              {"GraphicTemplate", "4=a4", "2=a2", "1=a1", "3=a3", "5=a5", "6=a6", "7=a7", "8=a8"}};
  cases[1] = {"property data: fourth before third",
              std::make_unique<LDSymbolPropertyTemplateData>(
                  std::initializer_list<const char*>{"b1", "b2", "b3", "b4", "b5", "b6", "b7", "b8"}),
              {"Property", "1=b1", "2=b2", "4=b4", "3=b3", "5=b5", "6=b6", "7=b7", "8=b8"}};
  cases[2] = {"pin template: all nine in order",
              std::make_unique<LDSymbolPinTemplate>(
                  std::initializer_list<const char*>{"c1", "c2", "c3", "c4", "c5", "c6", "c7", "c8", "c9"}),
              {"PinTemplate", "1=c1", "2=c2", "3=c3", "4=c4", "5=c5", "6=c6", "7=c7", "8=c8", "9=c9"}};
  cases[3] = {"type mapping: third before second",
              std::make_unique<LDSymbolPinTypeMapping>(std::initializer_list<const char*>{"d1", "d2", "d3"}),
              {"PinTypeMap", "1=d1", "3=d3", "2=d2"}};
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> lines = linesOf(*c.object);
    EXPECT_EQ(lines.size(), 1u) << "an object without children is one line";
    EXPECT_EQ(parsed(documentOf(lines)), c.expected);
  }
  // The order is that of the property data above, with the fourth value before the third, but
  // under the element name PinProperty.
  auto pinProperty = std::make_unique<LDSymbolPinPropertyTemplateData>(
      std::initializer_list<const char*>{"e1", "e2", "e3", "e4", "e5", "e6", "e7", "e8"});
  EXPECT_EQ(parsedLines(*pinProperty), (std::vector<std::string>{"PinProperty", "1=e1", "2=e2", "4=e4",
                                                                 "3=e3", "5=e5", "6=e6", "7=e7", "8=e8"}));
}

// Both template attributes lose their surrounding blanks, tabs and line ends, while the child's "
// kept " stays as it is. Attributes that were not given are still written, as empty values.
TEST(LDSymbolTemplateWriter, PropertyTemplateAttributesAreTrimmedInPlace) {
  LDSymbolPropertyTemplate group({"  REF \t", "\r\n part\n"});
  group.addChild(new LDSymbolPropertyTemplateData({" kept "}));
  EXPECT_EQ(parsedLines(group),
            (std::vector<std::string>{"PropertyTemplate", "1=REF", "2=part", "Property", "1= kept ",
                                      "2=", "4=", "3=", "5=", "6=", "7=", "8="}));
  // Writing has changed the object itself: the getters, which count from 1, now return the trimmed
  // text.
  EXPECT_EQ(group.getText(1)->str(), "REF");
  EXPECT_EQ(group.getText(2)->str(), "part");
}

TEST(LDSymbolTemplateWriter, PinPropertyTemplateWritesBothLists) {
  // Both list elements are written even when there is nothing to put in them.
  LDSymbolPinPropertyTemplate empty;
  EXPECT_EQ(linesOf(empty),
            (std::vector<std::string>{"<PinPropertyTemplate>", "<PinPropertyList>", "</PinPropertyList>",
                                      "<PinTypeMapList>", "</PinTypeMapList>", "</PinPropertyTemplate>"}));

  // The list elements are written once, by the writer's own walks: the template's walk does not
  // visit them as children.
  LDSymbolPinPropertyTemplate pins({"x", "y"});
  // Properties and mappings are added in turn, but the lines group them by kind: both properties
  // first, then the mapping, each kind in the order of adding.
  ASSERT_TRUE(pins.addPinProperty(new LDSymbolPinPropertyTemplateData({"first"})));
  ASSERT_TRUE(pins.addPinTypeMapping(new LDSymbolPinTypeMapping({"IN", "input", "I"})));
  ASSERT_TRUE(pins.addPinProperty(new LDSymbolPinPropertyTemplateData({"second"})));
  std::vector<std::string> lines = linesOf(pins);
  // Nine lines are two for the template, two for each of the two lists and one for each of the
  // three entries. The count is asserted first because the checks below use fixed indexes.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[0], "<PinPropertyTemplate>");
  EXPECT_EQ(lines[1], "<PinPropertyList>");
  EXPECT_NE(lines[2].find("first"), std::string::npos);
  EXPECT_NE(lines[3].find("second"), std::string::npos);
  EXPECT_EQ(lines[4], "</PinPropertyList>");
  EXPECT_EQ(lines[5], "<PinTypeMapList>");
  EXPECT_EQ(parsed(lines[6]), (std::vector<std::string>{"PinTypeMap", "1=IN", "3=I", "2=input"}));
  EXPECT_EQ(lines[7], "</PinTypeMapList>");
  EXPECT_EQ(lines[8], "</PinPropertyTemplate>");
  EXPECT_EQ(xmlProblem(documentOf(lines)), "");
}

TEST(LDSymbolTemplateWriter, ListWalksPassOverOtherEntries) {
  LBStatus status;
  LDSymbolTemplateWriter writer(&status, nullptr);
  LBString notATemplate("text");
  LDSymbolPinTypeMapping mapping({"a", "b", "c"});
  // The entries are local objects on the stack, so the list must not delete them.
  LBListOb list(false, false, false);
  list.add(&notATemplate);
  list.add(&mapping);
  EXPECT_EQ(writer.writePinTypeMapping(&list), &status);
  EXPECT_EQ(writer.writePinPropertyList(nullptr), &status);
  // The first walk gives an opening tag, the mapping and a closing tag, with the plain string
  // skipped. The null list still gives its two tags, which makes five.
  EXPECT_EQ(writer.getSymbolStrList()->getSize(), 5);
  // The lines hold two elements side by side, and XML allows one root, so they are wrapped in an
  // element for the check.
  EXPECT_EQ(xmlProblem("<r>" + joinedLines(*writer.getSymbolStrList()) + "</r>"), "");
}

// Values are arguments, never formats, and reach the reader as they stand; what a CDATA section
// cannot carry is mended so that the document always parses.
TEST(LDSymbolTemplateWriter, ValuesReachTheReaderUnchanged) {
  // A raw "]]>" would end the CDATA section early, so a value holding it cannot stand in the line
  // literally. A parser turns carriage returns into line feeds, so they need another form too.
  // Control characters and the two noncharacters each become one U+FFFD, and malformed UTF-8
  // becomes one per byte: the cut "\xe2\x82" gives two, the surrogate three.
  struct Case {
    const char* value;
    const char* read;    // what a parser reads back
    bool literalInLine;  // the value stands in the line byte for byte
  } cases[] = {
      {"100%s %d %%n", "100%s %d %%n", true},
      {"a & b < c > d \"e\" 'f'", "a & b < c > d \"e\" 'f'", true},
      {"<![CDATA[ nested", "<![CDATA[ nested", true},
      {"ends ]] here ]", "ends ]] here ]", true},
      {"\xc2\xb5 \xe2\x82\xac \xf0\x9f\x98\x80", "\xc2\xb5 \xe2\x82\xac \xf0\x9f\x98\x80", true},
      {"tab\tand\nline", "tab\tand\nline", true},
      {"", "", true},
      {"a]]>b", "a]]>b", false},
      {"]]>]]>", "]]>]]>", false},
      {"]]]>", "]]]>", false},
      {"one\r\ntwo\r", "one\r\ntwo\r", false},
      {"bell\x07 esc\x1b", "bell\xef\xbf\xbd esc\xef\xbf\xbd", false},
      {"latin \xe9 cut \xe2\x82", "latin \xef\xbf\xbd cut \xef\xbf\xbd\xef\xbf\xbd", false},
      {"overlong \xc0\xaf surrogate \xed\xa0\x80",
       "overlong \xef\xbf\xbd\xef\xbf\xbd surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd", false},
      {"nonchar \xef\xbf\xbe", "nonchar \xef\xbf\xbd", false},
      {"\xef\xbf\xbf nonchar", "\xef\xbf\xbd nonchar", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // The value is used at positions 1 and 3, which are written before position 2. If it broke out
    // of its element, the "second" behind it would no longer be read back correctly.
    LDSymbolPinTypeMapping mapping({c.value, "second", c.value});
    std::vector<std::string> lines = linesOf(mapping);
    // A value may contain a line feed and still give one list entry, so this counts entries and
    // not lines of text.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(parsed(lines[0]), (std::vector<std::string>{"PinTypeMap", std::string("1=") + c.read,
                                                          std::string("3=") + c.read, "2=second"}));
    if (c.literalInLine) {
      EXPECT_NE(lines[0].find(c.value), std::string::npos);
    }
  }
}

TEST(LDSymbolTemplateWriter, ValueEndsAtANulByte) {
  LDSymbolPinTypeMapping mapping;
  // The explicit length of 12 covers 4 + 1 + 7 characters and carries the NUL into the string.
  // Without it the view would stop at "kept" and the case would test nothing.
  mapping.getText(1)->assign(std::string_view("kept\0dropped", 12));
  EXPECT_EQ(parsedLines(mapping), (std::vector<std::string>{"PinTypeMap", "1=kept", "3=", "2="}));
}

TEST(LDSymbolTemplateWriter, WholeTemplateInWalkOrder) {
  LDSymbolTemplate root;
  root.addChild(new LDSymbolGraphicTemplate({"g1"}));
  auto* properties = new LDSymbolPropertyTemplate({"P", "Q"});
  properties->addChild(new LDSymbolPropertyTemplateData({"p1"}));
  properties->addChild(new LDSymbolPropertyTemplateData({"p2"}));
  root.addChild(properties);
  root.addChild(new LDSymbolPinTemplate({"n1"}));
  auto* pins = new LDSymbolPinPropertyTemplate({"s1", "s2"});
  // These two go into the template's own lists rather than being added with addChild, and must
  // still appear inside its element.
  pins->addPinProperty(new LDSymbolPinPropertyTemplateData({"q1"}));
  pins->addPinTypeMapping(new LDSymbolPinTypeMapping({"m1"}));
  root.addChild(pins);

  // The elements and each object's first value.
  std::vector<std::string> names;
  for (const std::string& event : parsedLines(root)) {
    // Names have no equals sign, and "1=" picks the first declared value wherever it was written.
    // For the graphic template that is g1, although its fourth value comes first in the line.
    if (event.find('=') == std::string::npos || event.rfind("1=", 0) == 0) names.push_back(event);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"SymbolTemplate", "GraphicTemplate", "1=g1", "PropertyTemplate",
                                             "1=P", "Property", "1=p1", "Property", "1=p2", "PinTemplate",
                                             "1=n1", "PinPropertyTemplate", "PinPropertyList", "PinProperty",
                                             "1=q1", "PinTypeMapList", "PinTypeMap", "1=m1"}));
}

TEST(LDSymbolTemplateWriter, ClassIdentity) {
  LBStatus status;
  LDSymbolTemplateWriter one(&status, nullptr), two(&status, nullptr);
  // The pointers are compared, so all instances must share one class name object.
  EXPECT_EQ(one.getClassName(), two.getClassName());
  EXPECT_EQ(one.getClassName()->str(), "LDSymbolTemplateWriter");
  EXPECT_TRUE(one.isKindOf("LDSymbolTemplateWriter"));
  EXPECT_TRUE(one.isKindOf("LDTemplateObjectVisitor"));
  EXPECT_TRUE(one.isKindOf("LBTreeNodeVisitor"));
  // The writer is a visitor and must not claim the class of the objects it writes.
  EXPECT_FALSE(one.isKindOf("LDSymbolTemplate"));
}

}  // namespace
