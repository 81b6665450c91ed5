// The frame, graphics, comment texts, images, groups and text shapes of LACSMSymbolWriter, and the
// CSM functionality status.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>

#include "CsmWriterSupport.h"

using namespace csm_test;
using namespace vellum_test;
namespace fs = std::filesystem;

namespace {

// Compares the complete list of lines, so the start, the header and the end are checked together
// with the body.
TEST(LACSMSymbolWriter, FrameAndFixedSizeLine) {
  struct Case {
    const char* name;
    std::function<void(LDSymbol&)> build;
    Rows expected;
  };
  // The writer makes this row itself out of the fixed size: 4 becomes "4B", placed at 0, 0 with
  // both name and value hidden.
  const std::string fixedSize4 =
      propertyXml("HAS_FIXED_SIZE", "4B", {.height = 22, .nameShown = 0, .valueShown = 0, .x = 0, .y = 0});
  const Case cases[] = {
      {"plain", [](LDSymbol&) {}, {}},
      {"fixed size after every other line",
       [](LDSymbol& s) {
         s.setFixedSize(4);
         add(s, line(0, 0, 5, 5));
       },
       {lineXml(0, 0, 5, 5), fixedSize4}},
      {"fixed size already a property",
       [](LDSymbol& s) {
         // The symbol already has a property of that name, so its 9B is written and the 4 adds no
         // second row.
         s.setFixedSize(4);
         addProperty(s, "HAS_FIXED_SIZE", "9B");
       },
       {propertyXml("HAS_FIXED_SIZE", "9B")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("frame");
    // These four numbers must reappear in the header in the same order.
    symbol.getSymbolBody()->setOutlineRect(-10, -20, 30, 40);
    c.build(symbol);
    Rows expected{kSymbolStart, header("frame", -10, -20, 30, 40)};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    expected.push_back(kSymbolEnd);
    EXPECT_EQ(writeCsm(symbol).lines, expected);
  }
}

// Calls the visitor by hand. Each visit must hand back the status pointer given to the
// constructor, even for a line that is dropped.
TEST(LACSMSymbolWriter, IdentityStatusAndCopiedLines) {
  LBStatus status;
  LBListString hostList;
  LBListString copy;
  {
    // The block ends the writer's life before copy is read, so the copied list has to stand
    // without the writer it came from.
    LACSMSymbolWriter writer(&status, &hostList, "unused");
    EXPECT_STREQ(writer.getClassName()->getBuffer(), "LACSMSymbolWriter");
    // Compares the pointers, so two writers must share one class name object.
    EXPECT_EQ(writer.getClassName(), LACSMSymbolWriter(&status, nullptr, "x").getClassName());
    EXPECT_TRUE(writer.isKindOf("LACSMSymbolWriter"));
    EXPECT_TRUE(writer.isKindOf("LDDbObjectVisitor"));
    EXPECT_FALSE(writer.isKindOf("lacsmsymbolwriter"));
    EXPECT_FALSE(writer.isKindOf(nullptr));
    EXPECT_TRUE(writer.getCsmFunctionalityStatus());

    LDSymbol symbol("status");
    // Both ends are the same point, so this line adds no row to the count below.
    LDLine2D dropped(1, 1, 1, 1);
    LDGroup group;
    EXPECT_EQ(writer.visitStartLDSymbol(&symbol), &status);
    EXPECT_EQ(writer.visitLDLine2D(&dropped), &status);
    EXPECT_EQ(writer.visitStartLDGroup(&group), &status);
    EXPECT_EQ(writer.visitLDGroup(&group), &status);
    EXPECT_EQ(writer.visitLDSymbol(&symbol), &status);
    // Symbol start, header, group start, group end and symbol end.
    EXPECT_EQ(writer.getSymbolStrList()->getSize(), 5);
    EXPECT_EQ(hostList.getSize(), 0) << "the host's list is the visitor base's only";
    copy = *writer.getSymbolStrList();
  }
  ASSERT_EQ(copy.getSize(), 5);
  // Positions count from 0, so 2 is the row after the symbol start and the header.
  EXPECT_STREQ(copy.getStringAt(2)->getBuffer(), "<group>");
}

struct GraphicCase {
  const char* name;
  std::function<void(LDSymbol&)> build;
  Rows expected;
};

// Takes a pointer range so that case arrays of different lengths can share it. Each case gets a
// symbol of its own, and the functionality status is not looked at here.
void expectBodies(const GraphicCase* begin, const GraphicCase* end) {
  for (const GraphicCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    LDSymbol symbol("graphics");
    c->build(symbol);
    EXPECT_EQ(csmBody(symbol), c->expected);
  }
}

// Rectangles, polylines and polygons are broken up into single lines, and a piece of zero length
// is left out. A rectangle of zero width therefore keeps its two upright sides, which coincide,
// and loses the other two.
TEST(LACSMSymbolWriter, LinesRectanglesAndPointPaths) {
  // A polygon's closing line runs from the first point to the last, (0,0) to (10,10), not back
  // again. If the last point equals the first, that line has no length and drops out. With (0,0),
  // (0,0), (10,0) the first edge drops out, and the remaining edge and the closing line are equal.
  const GraphicCase cases[] = {
      {"line with its attributes",
       [](LDSymbol& s) {
         // The constructor takes colour 4 before style 3, but lineXml takes the style first, so
         // the two numbers change places in the expected row.
         auto* l = add(s, new LDLine2D(1, 2, 3, 4, new LBColor(4), new LBLineStyle(3), new LBLineWidth('M')));
         l->setLineIdentifier(5);
       },
       {lineXml(1, 2, 3, 4, 3, 4, 'M', 5)}},
      {"style 0 is -1", [](LDSymbol& s) { add(s, new LDLine2D(0, 0, 1, 0, nullptr, new LBLineStyle(0))); },
       {lineXml(0, 0, 1, 0, -1)}},
      {"no style is -1 too", [](LDSymbol& s) { add(s, line(0, 0, 1, 0)); }, {lineXml(0, 0, 1, 0, -1)}},
      {"zero length", [](LDSymbol& s) { add(s, line(7, 7, 7, 7)); }, {}},
      {"rectangle",
       [](LDSymbol& s) { add(s, new LDRectangle(0, 0, 10, 20, new LBColor(2))); },
       {lineXml(0, 0, 10, 0, -1, 2), lineXml(10, 0, 10, 20, -1, 2), lineXml(10, 20, 0, 20, -1, 2),
        lineXml(0, 0, 0, 20, -1, 2)}},
      {"zero-width rectangle", [](LDSymbol& s) { add(s, new LDRectangle(5, 0, 5, 20)); },
       {lineXml(5, 0, 5, 20), lineXml(5, 0, 5, 20)}},
      {"polyline stays open", [](LDSymbol& s) { add(s, figure<LDPolyLine>({{0, 0}, {10, 0}, {10, 10}})); },
       {lineXml(0, 0, 10, 0), lineXml(10, 0, 10, 10)}},
      {"polygon closes", [](LDSymbol& s) { add(s, figure<LDPolygon>({{0, 0}, {10, 0}, {10, 10}})); },
       {lineXml(0, 0, 10, 0), lineXml(10, 0, 10, 10), lineXml(0, 0, 10, 10)}},
      {"polygon back at its start", [](LDSymbol& s) { add(s, figure<LDPolygon>({{0, 0}, {10, 0}, {0, 0}})); },
       {lineXml(0, 0, 10, 0), lineXml(10, 0, 0, 0)}},
      {"repeated point", [](LDSymbol& s) { add(s, figure<LDPolygon>({{0, 0}, {0, 0}, {10, 0}})); },
       {lineXml(0, 0, 10, 0), lineXml(0, 0, 10, 0)}},
      {"polygon of one point", [](LDSymbol& s) { add(s, figure<LDPolygon>({{3, 3}})); }, {}},
      {"polygon without points", [](LDSymbol& s) { add(s, figure<LDPolygon>({})); }, {}},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// Arc angles are rounded to whole degrees, 44.5 to 45 and 90.4 to 90, and the radius is the third
// argument, 30. An arc that spans 360 degrees is written as 0 to 360 wherever it starts, here at
// 45.
TEST(LACSMSymbolWriter, ArcsCommentsAndSilentGraphics) {
  const GraphicCase cases[] = {
      {"arc", [](LDSymbol& s) { add(s, new LDArc(1, 2, 30, 31, 44.5, 90.4, new LBColor(6))); },
       {"<arc x=\"1\" y=\"2\" radius=\"30\" start=\"45\" stop=\"90\" color=\"6\"/>"}},
      {"circle whatever its angles", [](LDSymbol& s) { add(s, new LDArc(0, 0, 5, 5, 45, 405)); },
       {"<arc x=\"0\" y=\"0\" radius=\"5\" start=\"0\" stop=\"360\" color=\"0\"/>"}},
      {"substitutions, height 0 and the length before substitution",
       [](LDSymbol& s) {
         // The length of 10 counts the text before substitution, with the carriage return and the
         // line feed as two characters, though the pair becomes a single _newline_. A height of 0
         // is written as 29.
         add(s, new LDCommentText("a<b & c\r\nd", 0, 0, 0, 0, 3, 4, 0, new LBJustification('C'), new LBColor(2)));
       },
       {"<comment><text>" + cdata("a_Less_Than_Character_b _ampersand_ c_newline_d") +
        "</text><display height=\"29\" length=\"10\" color=\"2\" justification=\"1\" reserved=\"0 0 0 0\""
        " x=\"3\" y=\"4\" rotation=\"0\"/></comment>"}},
      {"every placeholder; lone line ends stay",
       [](LDSymbol& s) {
         // The line feed comes before the carriage return here, so they form no pair and both stay
         // in the text.
         auto* t = add(s, new LDCommentText("\"x>y\"\n\r&", 0, 0, 0, 0, 0, 0, 0, new LBJustification('R'), nullptr));
         // A length set explicitly is written as it stands, although the text itself is longer.
         t->setStrLength(3);
         t->setCharHeight(20);
         t->setRotation(new LBRotation(1, 1));
       },
       {"<comment><text>" + cdata("_quote_x_Greater_Than_Character_y_quote_\n\r_ampersand_") +
        "</text><display height=\"23\" length=\"3\" color=\"0\" justification=\"2\" reserved=\"0 0 0 0\""
        " x=\"0\" y=\"0\" rotation=\"90\"/></comment>"}},
      {"ellipse, IEEE shape, point and shape write nothing",
       [](LDSymbol& s) {
         add(s, new LDEllipse(0, 0, 1, 2));
         add(s, new LDIEEEShape("and"));
         add(s, new LDPoint2D(1, 1));
         add(s, new LDShape());
       },
       {}},
  };
  expectBodies(std::begin(cases), std::end(cases));
}

// Width and height are extents, not corners: a bitmap from (10,20) to (110,70) has 100 and 50.
std::string imageXml(const std::string& file, int x, int y, int rotation, int width, int height) {
  return "<image><file>" + cdata(file) + "</file><display reserved=\"1 1\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(y) + "\" rotation=\"" + std::to_string(rotation) + "\" width=\"" + std::to_string(width) +
         "\" height=\"" + std::to_string(height) + "\"/></image>";
}

// The last two paths name no file made by this test, yet their image rows are expected all the
// same. The row depends on the path alone, cut after its last slash or backslash.
TEST(LACSMSymbolWriter, ImagesAreCopiedOnceAndNamedWithoutTheirFolder) {
  TempDir dir;
  const fs::path pics = dir.path() / "pics";
  fs::create_directory(pics);
  dir.write("pics/logo&co.bmp", "first");
  dir.write("other.bmp", "second");
  const std::string output = (dir.path() / "out").string();
  // Just the output folder is made beforehand; the images folder inside it comes from the writer.
  fs::create_directory(output);
  struct Case {
    const char* name;
    std::string path;
    std::string written;
  };
  const Case cases[] = {
      {"ampersand without semicolon", (pics / "logo&co.bmp").string(), "logo&ampco.bmp"},
      {"first of a name wins", (dir.path() / "other.bmp").string(), "other.bmp"},
      {"both separators", "a/b\\c.bmp", "c.bmp"},
      {"windows path", "C:\\pics\\logo&co.bmp", "logo&ampco.bmp"},
  };
  LDSymbol symbol("images");
  Rows expected;
  for (const Case& c : cases) {
    auto* bitmap = add(symbol, new LDBitmap(10, 20, 110, 70, c.path.c_str()));
    // Three quarter turns are written as a rotation of 270.
    bitmap->quarterTurns = 3;
    expected.push_back(imageXml(c.written, 10, 20, 270, 100, 50));
  }
  EXPECT_EQ(csmBody(symbol, output), expected);
  // On disk the file keeps its plain ampersand; the changed spelling logo&ampco.bmp belongs to the
  // XML row.
  EXPECT_EQ(readFile(fs::path(output) / "images" / "logo&co.bmp"), "first");
  EXPECT_EQ(readFile(fs::path(output) / "images" / "other.bmp"), "second");
  // A second writer finds the files there and replaces nothing.
  dir.write("other.bmp", "changed");
  csmBody(symbol, output);
  EXPECT_EQ(readFile(fs::path(output) / "images" / "other.bmp"), "second");
}

// A group or a text shape is written in full and still costs the status. The last field is the
// loss reported.
TEST(LACSMSymbolWriter, GroupsTextShapesAndTheFunctionalityStatus) {
  expectStatusCases({
      {"plain graphics keep it", [](LDSymbol& s) { add(s, line(0, 0, 1, 0)); }, {lineXml(0, 0, 1, 0)}, ""},
      {"group",
       [](LDSymbol& s) {
         auto* g = add(s, new LDGroup());
         add(*g, line(0, 0, 1, 0));
       },
       {"<group>", lineXml(0, 0, 1, 0), "</group>"},
       "group"},
      {"text shape, then a group: the first one is named",
       [](LDSymbol& s) {
         auto* t = add(s, new LDTextShape("ANSI"));
         t->textShapeLocation.set(4, 5);
         add(*t, line(0, 0, 1, 0));
         // This group is a second loss. The report must go on naming the text shape, which came
         // first.
         add(s, new LDGroup());
       },
       {"<text-shape x=\"4\" y=\"5\" reserved=\"0\"><type>" + cdata("ANSI") + "</type>", lineXml(0, 0, 1, 0),
        "</text-shape>", "<group>", "</group>"},
       "text shape \"ANSI\""},
  });
}

// Nothing is reset between symbols: the status only goes on falling.
TEST(LACSMSymbolWriter, StatusFallsForGood) {
  LDSymbol first("first");
  add(first, new LDGroup());
  LDSymbol second("second");
  LBStatus status;
  LACSMSymbolWriter writer(&status, nullptr, "unused");
  // Both symbols go through one writer, whose list keeps growing: five lines for the first symbol
  // with its group and three for the empty second one, 8 in all.
  first.accept(&writer);
  second.accept(&writer);
  EXPECT_FALSE(writer.getCsmFunctionalityStatus());
  EXPECT_EQ(writer.getSymbolStrList()->getSize(), 8);
}

// The complete document of a small symbol, as docs/csm-format.md shows it.
TEST(LACSMSymbolWriter, CompleteDocument) {
  // Changing anything built here means changing nand2.csm with it, since the joined lines are
  // compared with that file as one string.
  LDSymbol symbol("nand2");
  symbol.getSymbolBody()->setOutlineRect(0, 0, 40, 30);
  symbol.setFixedSize(4);
  add(symbol, new LDLine2D(0, 0, 40, 0, new LBColor(4), new LBLineStyle(0), new LBLineWidth('L')));
  add(symbol, new LDArc(40, 15, 15, 15, 270, 450, new LBColor(4)));
  add(symbol, new LDCommentText("A & B", 0, 0, 0, 0, 5, 25, 0, new LBJustification('C'), new LBColor(1)));
  LDPortReference* port = add(symbol, new LDPortReference("out"));
  LDDisplayAttrSymbolPort* display = port->getDisplay();
  display->getHotSpot()->set(60, 15);
  display->setNameLocation(50, 15);
  display->setPinLength(10);
  // Two quarter turns, that is 180 degrees.
  display->setRotation(new LBRotation(1, 2));
  display->getPinShape()->pinNumberLocation.set(52, 18);
  display->getPinShape()->getShapePath() = "Line";
  addProperty(*port, "PIN", "3");
  LDDisplayAttrProperty* reference = addProperty(symbol, "REF", "U?");
  reference->setCharHeight(20);
  reference->getPropVisibility()->setTypeId(0, LDPropVisibility::kValueOnly, nullptr);

  const std::string expected = readFile(std::filesystem::path(QUILLMARK_TEST_DATA) / "csm" / "nand2.csm");
  Written written = writeCsm(symbol);
  // joinedLines takes the library's list type, so the rows are copied into one before the
  // comparison.
  LBListString lines;
  for (const std::string& line : written.lines) lines.add(new LBString(line.c_str()));
  EXPECT_EQ(joinedLines(lines), expected);
  // Nothing in this symbol costs the status: it has no group, text shape or custom shape, and its
  // port keeps the standard Line shape.
  EXPECT_TRUE(written.complete);
}

}  // namespace
