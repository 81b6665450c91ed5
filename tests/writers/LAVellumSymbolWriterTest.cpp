// The symbol frame, the graphic rows and the images of LAVellumSymbolWriter.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <fstream>
#include <functional>
#include <memory>

#include "VellumWriterSupport.h"

using namespace vellum_test;
namespace fs = std::filesystem;

namespace {

// The quoted value holds the four numbers given to setOutlineRect(-10, -20, 30, 40), in the same
// order and joined by commas. Tests that use this row must set that same rectangle.
constexpr char kOutline[] = "P \"QVX_LMAN_SYM_OUTLINE\" \"-10,-20,30,40\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0";
// The value is the number given to setFixedSize followed by a B, so setFixedSize(7) gives "7B".
constexpr char kFixedSize7[] = "P \"HAS_FIXED_SIZE\" \"7B\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0";

// The rows are read with writeRows, which keeps the frame. The tests that use bodyRows list
// neither the outline row nor the closing line feed.
TEST(LAVellumSymbolWriter, FrameIsOutlineFirstFixedSizeAndLineFeedLast) {
  struct Case {
    const char* name;
    bool fixedSize;
    const char* property;  // a property of that name without display, or null
    Rows expected;
  };
  // The generated row needs both a fixed size and no property of exactly that name. In the third
  // case the property suppresses it, and as that property has no display it adds no row of its
  // own. The fourth case differs in letter case alone and still gets the generated row.
  const Case cases[] = {
      {"plain symbol", false, nullptr, {kOutline, "\n"}},
      {"fixed size", true, nullptr, {kOutline, kFixedSize7, "\n"}},
      {"fixed size carried as a property", true, "HAS_FIXED_SIZE", {kOutline, "\n"}},
      {"property name compared exactly", true, "has_fixed_size", {kOutline, kFixedSize7, "\n"}},
      {"property without fixed size", false, "HAS_FIXED_SIZE", {kOutline, "\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("frame");
    symbol.getSymbolBody()->setOutlineRect(-10, -20, 30, 40);
    if (c.fixedSize) symbol.setFixedSize(7);
    if (c.property != nullptr) symbol.addProperty(new LDProperty(c.property, "7B"));
    EXPECT_EQ(writeRows(symbol, "unused"), c.expected);
  }
}

// The fixed size is set before the line is added, yet its row comes after the line's row. The
// position therefore comes from the writer and not from the order in which the symbol was filled.
TEST(LAVellumSymbolWriter, FixedSizeRowComesAfterEveryOtherRow) {
  LDSymbol symbol("frame");
  symbol.getSymbolBody()->setOutlineRect(-10, -20, 30, 40);
  symbol.setFixedSize(7);
  add(symbol, line(0, 0, 5, 5));
  EXPECT_EQ(writeRows(symbol, "unused"), (Rows{kOutline, "L 0 0 5 5 -1 0", kFixedSize7, "\n"}));
}

TEST(LAVellumSymbolWriter, IdentityAndStatus) {
  LBStatus status;
  LAVellumSymbolWriter first(&status, nullptr, "unused");
  LAVellumSymbolWriter second(&status, nullptr, "unused");
  EXPECT_STREQ(first.getClassName()->getBuffer(), "LAVellumSymbolWriter");
  // This compares pointers, not text: both writers must return the same class name object.
  EXPECT_EQ(first.getClassName(), second.getClassName());
  EXPECT_TRUE(first.isKindOf("LAVellumSymbolWriter"));
  EXPECT_TRUE(first.isKindOf("LDDbObjectVisitor"));
  EXPECT_TRUE(first.isKindOf("LBObject"));
  EXPECT_FALSE(first.isKindOf("lavellumsymbolwriter"));
  // A null class name is accepted and answers false.
  EXPECT_FALSE(first.isKindOf(nullptr));

  LDSymbol symbol("status");
  // Start and end are the same point, so visiting this line must add no row while still returning
  // the status.
  LDLine2D dropped(1, 1, 1, 1);
  EXPECT_EQ(first.visitStartLDSymbol(&symbol), &status);
  EXPECT_EQ(first.visitLDLine2D(&dropped), &status);
  EXPECT_EQ(first.visitLDSymbol(&symbol), &status);
  // The two entries are the outline row from visitStartLDSymbol and the line feed from
  // visitLDSymbol. The visits are called by hand in the order start, graphic, end.
  EXPECT_EQ(first.getSymbolStrList()->getSize(), 2);
  // Both writers were given the same status object, but each keeps its own list, so the rows of
  // the first must not show up here.
  EXPECT_EQ(second.getSymbolStrList()->getSize(), 0);
}

// A host takes its own copy of the lines before the writer goes, by assignment or construction.
TEST(LAVellumSymbolWriter, CopiedLinesOutliveTheWriter) {
  LDSymbol symbol("copied");
  add(symbol, line(0, 0, 5, 5));
  LBListString assigned;
  std::unique_ptr<LBListString> constructed;
  {
    // The writer and its status live in this inner block and are destroyed before the copies are
    // read. A copy that still shared strings with the writer would then be reading destroyed
    // objects.
    LBStatus status;
    LAVellumSymbolWriter writer(&status, nullptr, "unused");
    symbol.accept(&writer);
    assigned = *writer.getSymbolStrList();
    constructed = std::make_unique<LBListString>(*writer.getSymbolStrList());
  }
  for (const LBListString* copy : {&assigned, constructed.get()}) {
    // The three entries are outline, line and line feed, so the zero-based index 1 is the line's
    // row.
    ASSERT_EQ(copy->getSize(), 3);
    EXPECT_STREQ(copy->getStringAt(1)->getBuffer(), "L 0 0 5 5 -1 0");
  }
}

// One input and its result: build fills an empty symbol, and expected lists the rows that its
// graphics give, without the frame.
struct GraphicCase {
  const char* name;
  std::function<void(LDSymbol&)> build;
  Rows expected;
};

// The cases come as a pointer range, so tables of different lengths share this loop. Each case
// gets a new symbol, which keeps the graphics of one case out of the next.
void expectGraphicRows(const GraphicCase* begin, const GraphicCase* end) {
  for (const GraphicCase* c = begin; c != end; ++c) {
    SCOPED_TRACE(c->name);
    LDSymbol symbol("graphics");
    c->build(symbol);
    EXPECT_EQ(bodyRows(symbol), c->expected);
  }
}

// A line row holds the width letter, both end points, the style and the colour. Style comes before
// colour, although the constructors take the colour first: colour 3 with style 2 ends the row in
// "2 3". A missing style is written as -1 and a missing colour as 0.
TEST(LAVellumSymbolWriter, LinesRectanglesAndPointPaths) {
  const GraphicCase cases[] = {
      {"thick line, style and colour",
       [](LDSymbol& s) {
         add(s, new LDLine2D(0, 0, 10, 20, new LBColor(3), new LBLineStyle(2), new LBLineWidth('M')));
       },
       {"M 0 0 10 20 2 3"}},
      {"thin line",
       [](LDSymbol& s) { add(s, new LDLine2D(1, 2, 3, 4, nullptr, nullptr, new LBLineWidth('L'))); },
       {"L 1 2 3 4 -1 0"}},
      {"no width, style or colour", [](LDSymbol& s) { add(s, line(-1, -2, 3, 4)); }, {"L -1 -2 3 4 -1 0"}},
      {"width id 0, 2 and lower-case m write L",
       [](LDSymbol& s) {
         // Among the widths tried in this table, 'M' alone gives the letter M. The end points 1, 2
         // and 3 differ so that a failure shows which width was written wrongly.
         add(s, new LDLine2D(0, 0, 1, 0, nullptr, nullptr, new LBLineWidth()));
         add(s, new LDLine2D(0, 0, 2, 0, nullptr, nullptr, new LBLineWidth(2)));
         add(s, new LDLine2D(0, 0, 3, 0, nullptr, nullptr, new LBLineWidth('m')));
       },
       {"L 0 0 1 0 -1 0", "L 0 0 2 0 -1 0", "L 0 0 3 0 -1 0"}},
      {"style 0 is -1, others unchanged",
       [](LDSymbol& s) {
         // Style 0 gives the same -1 as no style at all, while a negative style such as -5 passes
         // through as it is.
         add(s, new LDLine2D(0, 0, 1, 1, nullptr, new LBLineStyle(0)));
         add(s, new LDLine2D(0, 0, 1, 1, nullptr, new LBLineStyle(-5)));
       },
       {"L 0 0 1 1 -1 0", "L 0 0 1 1 -5 0"}},
      {"zero-length line", [](LDSymbol& s) { add(s, line(10, 20, 10, 20)); }, {}},
      {"rectangle edges in order",
       [](LDSymbol& s) {
         // The fourth edge does not continue round from the third: it starts again at the first
         // corner, 0 0, and runs to 0 50. Edges without length are dropped, as lines are. A
         // rectangle of zero width thus keeps its second and fourth edges, one of zero height its
         // first and third, and a single point none.
         add(s, new LDRectangle(0, 0, 100, 50, new LBColor(5), new LBLineStyle(3), new LBLineWidth('M')));
       },
       {"M 0 0 100 0 3 5", "M 100 0 100 50 3 5", "M 100 50 0 50 3 5", "M 0 0 0 50 3 5"}},
      {"zero-width rectangle",
       [](LDSymbol& s) { add(s, new LDRectangle(10, 0, 10, 50)); },
       {"L 10 0 10 50 -1 0", "L 10 0 10 50 -1 0"}},
      {"zero-height rectangle",
       [](LDSymbol& s) { add(s, new LDRectangle(0, 7, 30, 7)); },
       {"L 0 7 30 7 -1 0", "L 30 7 0 7 -1 0"}},
      {"point rectangle", [](LDSymbol& s) { add(s, new LDRectangle(4, 4, 4, 4)); }, {}},
      {"open polyline",
       [](LDSymbol& s) {
         // An open path has one row fewer than it has points: three points give two rows and no
         // closing line.
         add(s, figure<LDPolyLine>({{0, 0}, {10, 0}, {10, 10}}));
       },
       {"L 0 0 10 0 -1 0", "L 10 0 10 10 -1 0"}},
      {"polyline repeats a point",
       [](LDSymbol& s) {
         // The step from 10,0 to 10,0 has no length and gives no row; the next row still starts at
         // 10,0, so the path stays joined.
         add(s, figure<LDPolyLine>({{0, 0}, {10, 0}, {10, 0}, {20, 0}}));
       },
       {"L 0 0 10 0 -1 0", "L 10 0 20 0 -1 0"}},
      {"polyline of one point and of none",
       [](LDSymbol& s) {
         add(s, figure<LDPolyLine>({{5, 5}}));
         add(s, figure<LDPolyLine>({}));
       },
       {}},
      {"polygon with a repeated first point",
       [](LDSymbol& s) {
         // The closing line is written from the first point to the last, "0 0 100 100", and not
         // from the last back to the first. The repeated first point gives a step without length,
         // which is dropped.
         add(s, figure<LDPolygon>({{0, 0}, {0, 0}, {100, 0}, {100, 100}}));
       },
       {"L 0 0 100 0 -1 0", "L 100 0 100 100 -1 0", "L 0 0 100 100 -1 0"}},
      {"polygon closed by its points",
       [](LDSymbol& s) {
         // The last point equals the first, so the closing line has no length and is dropped.
         // Three rows remain instead of four.
         add(s, figure<LDPolygon>({{0, 0}, {10, 0}, {0, 10}, {0, 0}}));
       },
       {"L 0 0 10 0 -1 0", "L 10 0 0 10 -1 0", "L 0 10 0 0 -1 0"}},
      {"polygon of one point and of none",
       [](LDSymbol& s) {
         add(s, figure<LDPolygon>({{5, 5}}));
         add(s, figure<LDPolygon>({}));
       },
       {}},
      {"polygon attributes",
       [](LDSymbol& s) {
         // With two points, the single side and the closing line cover the same stretch, and both
         // are written. That is why the expected row appears twice.
         auto* polygon = figure<LDPolygon>({{0, 0}, {10, 0}});
         polygon->setColor(new LBColor(9));
         polygon->setLineWidth(new LBLineWidth('M'));
         polygon->setLineStyle(new LBLineStyle(4));
         add(s, polygon);
       },
       {"M 0 0 10 0 4 9", "M 0 0 10 0 4 9"}},
  };
  expectGraphicRows(std::begin(cases), std::end(cases));
}

// An arc row holds the centre, the first radius, both angles and the colour; the second radius, 99
// in the first case, and the line style leave no trace. Angles of 45 and 405 span a full turn and
// become 0 and 360. A text gives one row per line, each carrying the length of the whole text:
// "ab\ncd\nef" counts 8 in all three rows.
TEST(LAVellumSymbolWriter, ArcsTextsAndSilentGraphics) {
  const GraphicCase cases[] = {
      {"arc angles rounded, halves away from zero",
       [](LDSymbol& s) { add(s, new LDArc(5, 6, 7, 99, 10.4, 89.5, new LBColor(4), new LBLineStyle(2))); },
       {"A 5 6 7 10 90 4"}},
      {"negative half angle",
       [](LDSymbol& s) { add(s, new LDArc(0, 0, 1, 1, -0.5, 44.5)); },
       {"A 0 0 1 -1 45 0"}},
      {"circle written 0 360",
       [](LDSymbol& s) { add(s, new LDArc(1, 2, 3, 3, 45.0, 405.0)); },
       {"A 1 2 3 0 360 0"}},
      {"three lines at height 0",
       [](LDSymbol& s) { add(s, new LDCommentText("ab\ncd\nef", 0, 0, 0, 0, 10, 100, 0, nullptr, nullptr)); },
       {"T 10 100 0 0 29 0 0 0 0 8 0\nab", "T 10 71 0 0 29 0 0 0 0 8 0\ncd",
        "T 10 42 0 0 29 0 0 0 0 8 0\nef"}},
      {"recorded length, height, rotation, justification and colour",
       [](LDSymbol& s) {
         // The y value drops by the written height for each further line. Here a character height
         // of 10 is written as 11, so the second line lies at 5 - 11 = -6. A height of 0 is
         // written as 29, which takes the three-line text above from 100 to 71 and 42.
         auto* text = add(s, new LDCommentText("one\ntwo", 0, 0, 0, 0, -3, 5, 90, new LBJustification('R'),
                                               new LBColor(6)));
         // The recorded length replaces the counted one: the text has 7 characters with its line
         // feed, but the rows say 5.
         text->setStrLength(5);
         text->setCharHeight(10);
         // The row keeps the 90 given to the constructor; this rotation object does not change it.
         text->setRotation(new LBRotation(1, 1));
       },
       {"T -3 5 90 0 11 0 0 2 0 5 6\none", "T -3 -6 90 0 11 0 0 2 0 5 6\ntwo"}},
      {"centred and left justification",
       [](LDSymbol& s) {
         // The justification is written as a number: L gives 0, C gives 1 and R, in the case
         // before, gives 2. A text without one is written like L.
         add(s, new LDCommentText("c", 0, 0, 0, 0, 0, 0, 0, new LBJustification('C'), nullptr));
         add(s, new LDCommentText("l", 0, 0, 0, 0, 0, 0, 0, new LBJustification('L'), nullptr));
       },
       {"T 0 0 0 0 29 0 0 1 0 1 0\nc", "T 0 0 0 0 29 0 0 0 0 1 0\nl"}},
      {"empty lines are kept",
       [](LDSymbol& s) { add(s, new LDCommentText("a\n\nb\n", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr)); },
       {"T 0 0 0 0 29 0 0 0 0 5 0\na", "T 0 -29 0 0 29 0 0 0 0 5 0\n", "T 0 -58 0 0 29 0 0 0 0 5 0\nb",
        "T 0 -87 0 0 29 0 0 0 0 5 0\n"}},
      {"empty text gives one empty line",
       [](LDSymbol& s) { add(s, new LDCommentText("", 0, 0, 0, 0, 1, 2, 0, nullptr, nullptr)); },
       {"T 1 2 0 0 29 0 0 0 0 0 0\n"}},
      {"percent signs are text",
       [](LDSymbol& s) { add(s, new LDCommentText("%s%d%%n", 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr)); },
       {"T 0 0 0 0 29 0 0 0 0 7 0\n%s%d%%n"}},
      {"ellipse, IEEE shape, point and symbol display write nothing",
       [](LDSymbol& s) {
         // These visits must add no row at all, not even an empty one, since the expected list is
         // empty.
         add(s, new LDEllipse(0, 0, 5, 6));
         add(s, new LDIEEEShape("AND"));
         add(s, new LDPoint2D(3, 4));
         add(s, new LDDisplayAttrSymbol());
       },
       {}},
      {"graphics inside a group are written",
       [](LDSymbol& s) {
         // The group gives no row itself; the one expected row belongs to the line inside it.
         auto* group = add(s, new LDGroup());
         add(*group, line(0, 0, 1, 2));
       },
       {"L 0 0 1 2 -1 0"}},
  };
  expectGraphicRows(std::begin(cases), std::end(cases));
}

// Values at the ends of the 32-bit range stay in range where the writer adds or multiplies.
TEST(LAVellumSymbolWriter, ExtremeValuesStayInRange) {
  LDSymbol symbol("extremes");
  auto* text = add(symbol, new LDCommentText("a\nb\nc", 0, 0, 0, 0, 0, -2147483000, 0, nullptr, nullptr));
  // The height is scaled up when written, as 10 becomes 11 elsewhere, and this one would pass the
  // 32-bit maximum. It is therefore held at 2147483647.
  text->setCharHeight(2000000000);
  auto* bitmap = add(symbol, new LDBitmap(0, 0, 1, 1, ""));
  // Quarter turns are written in degrees, so one turn gives 90. This count times 90 would overflow
  // and is held at 2147483647 in the bitmap's row.
  bitmap->quarterTurns = 2147483647;
  TempDir out;
  Rows rows = bodyRows(symbol, out.path().string());
  // Three rows come from the text and two from the bitmap, whose empty file name does not suppress
  // its rows. The size is asserted first because the checks below index into the list.
  ASSERT_EQ(rows.size(), 5u);
  EXPECT_EQ(rows[0], "T 0 -2147483000 0 0 2147483647 0 0 0 0 5 0\na");
  // Subtracting the height from -2147483000 would go below the 32-bit minimum, so the second line
  // stops at -2147483648 instead of wrapping to a positive value.
  EXPECT_EQ(rows[1], "T 0 -2147483648 0 0 2147483647 0 0 0 0 5 0\nb");
  EXPECT_EQ(rows[3], "T 0 0 2147483647 0 47 0 0 1 0 1 1");
}

// Callers copy or read these files and never write to them, so that tests cannot affect one
// another through the shared data.
fs::path fixture(const char* name) {
  return fs::path(QUILLMARK_TEST_DATA) / "writers" / name;
}

// Paths as a system with backslash separators writes them.
std::string withBackslashes(std::string path) {
  // The path was passed by value, so the caller's own path keeps its slashes and still works for
  // file calls.
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Two different images share the name logo.bmp, and kept.bmp already stands in the target folder
// with other content. The first logo.bmp to be visited is copied; later ones and existing files
// must not overwrite what is there.
TEST(LAVellumSymbolWriter, ImagesAreCopiedOnceUnderTheirFileName) {
  TempDir temp;
  const fs::path first = temp.path() / "art" / "a";
  const fs::path second = temp.path() / "art" / "b";
  fs::create_directories(first);
  fs::create_directories(second);
  fs::copy_file(fixture("a/logo.bmp"), first / "logo.bmp");
  fs::copy_file(fixture("b/logo.bmp"), second / "logo.bmp");
  fs::copy_file(fixture("b/logo.bmp"), first / "kept.bmp");
  const fs::path out = temp.path() / "out";
  fs::create_directories(out / "images");
  std::ofstream(out / "images" / "kept.bmp") << "already there";

  LDSymbol symbol("images");
  // The written size comes from the rectangle: 110 - 10 = 100 by 70 - 20 = 50. The rectangle's two
  // y values, 20 and 70, stand near the end of the T row.
  auto* backslashed =
      add(symbol, new LDBitmap(10, 20, 110, 70, withBackslashes((first / "logo.bmp").string()).c_str()));
  backslashed->quarterTurns = 1;
  // Slashes and one backslash are mixed here, and the file name must be taken after the last
  // separator of either kind. The explicit image size 32 by 16 replaces the 5 by 5 of the
  // rectangle. The new location moves the row to 5 6 but leaves the y values 0 and 5 near its end.
  auto* mixed = add(symbol, new LDBitmap(0, 0, 5, 5, (second.string() + "\\logo.bmp").c_str()));
  mixed->setImageSize(32, 16);
  mixed->setLocation(5, 6);
  add(symbol, new LDBitmap(0, 0, 1, 1, (first / "kept.bmp").c_str()));
  // There is no such file, so nothing is copied, yet both rows are written. The percent signs must
  // come out unchanged, which they would not if the name were used as a format.
  add(symbol, new LDBitmap(0, 0, 1, 1, "%s%n.bmp"));

  EXPECT_EQ(bodyRows(symbol, out.string()),
            (Rows{"T 10 20 90 0 47 0 0 1 20 70 1", "$QVX_IMAGE|logo.bmp|100|50",  //
                  "T 5 6 0 0 47 0 0 1 0 5 1", "$QVX_IMAGE|logo.bmp|32|16",        //
                  "T 0 0 0 0 47 0 0 1 0 1 1", "$QVX_IMAGE|kept.bmp|1|1",          //
                  "T 0 0 0 0 47 0 0 1 0 1 1", "$QVX_IMAGE|%s%n.bmp|1|1"}));
  EXPECT_EQ(readFile(out / "images" / "logo.bmp"), readFile(fixture("a/logo.bmp")));
  EXPECT_EQ(readFile(out / "images" / "kept.bmp"), "already there");
  EXPECT_FALSE(fs::exists(out / "images" / "%s%n.bmp"));
  // Two entries are expected, logo.bmp and kept.bmp; a renamed second logo or a leftover file
  // would raise the count.
  EXPECT_EQ(std::distance(fs::directory_iterator(out / "images"), fs::directory_iterator()), 2);
}

// Each copy's outcome is kept for the host; a copy that fails leaves nothing under the image's
// name nor a temporary file, so a later run copies the image whole.
TEST(LAVellumSymbolWriter, ImageCopiesAreWholeAndTheirOutcomesKept) {
  TempDir temp;
  const fs::path art = temp.path() / "art";
  fs::create_directories(art);
  fs::copy_file(fixture("a/logo.bmp"), art / "logo.bmp");
  fs::copy_file(fixture("b/logo.bmp"), art / "other.bmp");
  std::ofstream(art / "big.bmp") << std::string(200 * 1024, 'b');
  const fs::path out = temp.path() / "out";
  fs::create_directories(out / "images");
  // The target folder is prepared for two outcomes: same.bmp has the bytes its source will have,
  // while other.bmp differs from its source.
  fs::copy_file(fixture("a/logo.bmp"), out / "images" / "same.bmp");
  fs::copy_file(fixture("a/logo.bmp"), out / "images" / "other.bmp");
  using Outcome = LAImageCopy::Outcome;
  // The order of the cases matters: the first logo.bmp is copied, and the second finds that copy
  // and reports SameThere.
  struct Case {
    fs::path source;
    Outcome outcome;
    const char* reason = "";
  } cases[] = {
      {art / "logo.bmp", Outcome::Copied},
      {art / "logo.bmp", Outcome::SameThere},
      {art / "other.bmp", Outcome::OtherThere},
      {art / "missing.bmp", Outcome::NoSource},
      {art, Outcome::NoSource, "Is a directory"},
      {art / "big.bmp", Outcome::Failed, "File too large"},
  };
  fs::copy_file(art / "logo.bmp", art / "same.bmp");
  LDSymbol symbol("copies");
  for (const Case& c : cases) add(symbol, new LDBitmap(0, 0, 1, 1, c.source.c_str()));
  // This bitmap follows the one whose copy fails, so its outcome shows that the writer carries on
  // with later images.
  add(symbol, new LDBitmap(0, 0, 1, 1, (art / "same.bmp").c_str()));

  // A file-size limit makes the 200 KB copy fail part-way, as a full disk would.
  struct rlimit before {};
  getrlimit(RLIMIT_FSIZE, &before);
  // Starting from the old values keeps the hard limit as it was. Lowering the soft limit alone
  // allows it to be raised again afterwards.
  struct rlimit limit = before;
  limit.rlim_cur = 64 * 1024;
  // By default this signal ends the process when a write passes the limit. Ignored, it lets the
  // write fail with an error, the "File too large" of the last case.
  auto* previous = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &limit);
  std::vector<LAImageCopy> copies;
  LAVellumSymbolWriter::symbolText(symbol, out.c_str(), &copies);
  // The limit and the signal handler apply to the whole process. They are put back before the
  // first ASSERT, which could leave the test early.
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, previous);

  ASSERT_EQ(copies.size(), std::size(cases) + 1);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].source.string());
    EXPECT_EQ(copies[i].outcome, cases[i].outcome);
    EXPECT_EQ(copies[i].source, cases[i].source.string());
    // The target is recorded even where nothing was copied, such as for a missing source or a
    // folder given as the source.
    EXPECT_EQ(copies[i].target, (out / "images" / cases[i].source.filename()).string());
    EXPECT_EQ(copies[i].reason, cases[i].reason);
  }
  EXPECT_EQ(copies.back().outcome, Outcome::SameThere);
  EXPECT_EQ(readFile(out / "images" / "logo.bmp"), readFile(fixture("a/logo.bmp")));
  EXPECT_EQ(readFile(out / "images" / "other.bmp"), readFile(fixture("a/logo.bmp")));
  EXPECT_FALSE(fs::exists(out / "images" / "big.bmp"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(out / "images"))
    names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted before comparing. A temporary
  // file left by the failed copy would show up as a fourth name.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"logo.bmp", "other.bmp", "same.bmp"}));
}

// The writer may create "images" inside an existing output folder but not the output folder
// itself. The rows are the same in both cases: a failed copy does not change the text.
TEST(LAVellumSymbolWriter, ImagesFolderIsCreatedOneLevelDeep) {
  struct Case {
    const char* name;
    const char* folder;  // below the temporary folder
    bool created;
  };
  const Case cases[] = {
      {"output folder exists", "out", true},
      {"output folder missing", "missing/out", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir temp;
    fs::create_directories(temp.path() / "out");
    const fs::path source = temp.path() / "logo.bmp";
    fs::copy_file(fixture("a/logo.bmp"), source);
    LDSymbol symbol("folder");
    add(symbol, new LDBitmap(0, 0, 2, 3, source.c_str()));
    const fs::path out = temp.path() / c.folder;
    EXPECT_EQ(bodyRows(symbol, out.string()), (Rows{"T 0 0 0 0 47 0 0 1 0 3 1", "$QVX_IMAGE|logo.bmp|2|3"}));
    EXPECT_EQ(fs::exists(out / "images" / "logo.bmp"), c.created);
  }
}

// "%s/images" of an empty folder would be a folder at the root; the current folder is meant.
TEST(LAVellumSymbolWriter, EmptyOutputFolderMeansTheCurrentOne) {
  TempDir temp;
  const fs::path source = temp.path() / "src" / "logo.bmp";
  fs::create_directories(source.parent_path());
  fs::copy_file(fixture("a/logo.bmp"), source);
  // The current folder belongs to the whole process and must be put back. The loop uses EXPECT and
  // not ASSERT, because an early return would skip that step.
  const fs::path before = fs::current_path();
  fs::current_path(temp.path());
  // The cast gives both list elements the type const char*; with a bare nullptr the type of the
  // list could not be deduced.
  for (const char* folder : {"", static_cast<const char*>(nullptr)}) {
    LBStatus status;
    LAVellumSymbolWriter writer(&status, nullptr, folder);
    LDSymbol symbol("here");
    add(symbol, new LDBitmap(0, 0, 1, 1, source.c_str()));
    symbol.accept(&writer);
    // The four entries are the outline, the two rows of the image and the line feed.
    EXPECT_EQ(writer.getSymbolStrList()->getSize(), 4);
  }
  fs::current_path(before);
  EXPECT_TRUE(fs::exists(temp.path() / "images" / "logo.bmp"));
}

}  // namespace
