// A whole symbol written by LAVellumSymbolWriter: compared with a stored file, and read back.
#include <gtest/gtest.h>

#include <fstream>

#include "LACssParser.h"
#include "VellumWriterSupport.h"

using namespace vellum_test;
namespace fs = std::filesystem;

namespace {

// One of every row kind, with the values that the reader has to take back: width letters, a
// missing pin justification, an empty text line, a "%" in a value.
std::unique_ptr<LDSymbol> fullSymbol() {
  auto symbol = std::make_unique<LDSymbol>("full");
  // The outline comes back as the body property QVX_LMAN_SYM_OUTLINE, ahead of everything else,
  // and the fixed size as HAS_FIXED_SIZE=3B at the very end.
  symbol->getSymbolBody()->setOutlineRect(-100, -50, 100, 50);
  symbol->setFixedSize(3);
  // The width M makes this a thick line, so it is read back through onThickLine with its style 1.
  // The lines below have no width or style and arrive as thin ones with style -1.
  add(*symbol, new LDLine2D(-100, 0, 100, 0, new LBColor(2), new LBLineStyle(1), new LBLineWidth('M')));
  add(*symbol, new LDRectangle(-100, -50, 100, 50));
  // Figures are written as single lines: the rectangle gives four and this triangle three, its
  // closing edge included, which makes the seven L entries in a row that the reader test expects.
  add(*symbol, figure<LDPolygon>({{0, 0}, {10, 0}, {10, 10}}));
  add(*symbol, new LDArc(0, 0, 20, 20, 0.0, 90.0, new LBColor(3)));
  // The text is split at its line feeds into three T rows, and the empty middle one has to
  // survive.
  add(*symbol, new LDCommentText("first\n\nthird", 0, 0, 0, 0, 5, 40, 0, new LBJustification('C'), nullptr));
  // The image row keeps the file name without its directory, and the size instead of the second
  // corner: -60 - -90 = 30 wide and 45 - 30 = 15 high.
  add(*symbol, new LDBitmap(-90, 30, -60, 45, "art\\logo.bmp"));

  // No justification is set for this pin, so it is read back with the default L.
  LDPortReference* in = addPort(*symbol, "in", true);
  in->getDisplay()->getHotSpot()->set(-100, 10);
  in->getDisplay()->setNameLocation(-80, 10);
  in->getDisplay()->getPinShape()->addGraphic(line(-130, 10, -100, 10));
  addProperty(*in, "PINNUM", "1");

  LDPortReference* clk = addPort(*symbol, "clk", true);
  LDDisplayAttrSymbolPort* clock = clk->getDisplay();
  clock->getHotSpot()->set(100, -10);
  clock->setNameLocation(80, -10);
  clock->setBubbleable(true);
  clock->setBubbled(true);
  clock->getBubbleLine()->setPoints(100, -10, 110, -10);
  clock->setRotation(new LBRotation(1, 2));
  clock->setJustification(new LBJustification('R'));

  // Neither the line, the pin nor its PINNUM 9 may appear in the output.
  LDPortReference* hidden = addPort(*symbol, "nc", false);
  hidden->getDisplay()->getPinShape()->addGraphic(line(0, 60, 0, 90));
  addProperty(*hidden, "PINNUM", "9");

  LDDisplayAttrProperty* ref = addProperty(*symbol, "REF", "U%d");
  ref->setCharHeight(30);
  ref->setColor(new LBColor(1));
  // Loses the quotes and gains the marker, so it is read back as 10k\PARAMETER.
  addProperty(*symbol, "VALUE", "\"10k\"")->setParameter(true);
  addProperty(*symbol, "BUBBLE_GROUP", "IN,CLK");
  return symbol;
}

// The entries as a host saves them: each followed by a line feed.
std::string joined(const Rows& rows) {
  std::string text;
  for (const std::string& row : rows) text += row + "\n";
  return text;
}

TEST(LAVellumSymbolWriterRoundTrip, WholeSymbolMatchesTheStoredRows) {
  TempDir out;
  // The temporary symbol lives until the end of the full statement, so it is still there while
  // writeRows works on it.
  const std::string written = joined(writeRows(*fullSymbol(), out.path().string()));
  // Compares the text as a whole, so the order of the rows, their number and the final line feed
  // count as much as their content.
  EXPECT_EQ(written, readFile(fs::path(QUILLMARK_TEST_DATA) / "writers" / "full_symbol.css"));
}

// Collects what the reader hands over, as short texts.
class Collector : public LACssParser {
 public:
  explicit Collector(LBString* path) : LACssParser(path) {}

  void onArc(LACssArc* arc) override { seen.push_back("A " + std::to_string(arc->radius)); }
  void onBodyProp(LACssBodyProp* property) override {
    seen.push_back("P " + property->name.str() + "=" + property->value.str());
  }
  void onBubbleGroup(LACssBubbleGroup* group) override {
    std::string members;
    // Joins the members with commas and adds no quotes, so quotes left on by the reader would show
    // in the entry.
    for (int i = 0; i < group->members.getSize(); ++i) {
      members += (i > 0 ? "," : "") + static_cast<LBString*>(group->members.getAt(i))->str();
    }
    seen.push_back("B " + members);
  }
  // Takes just the fields that can fall back to a default, next to the name: justification, and
  // rotation in quarter turns.
  void onConnection(LACssConnection* pin) override {
    seen.push_back("C " + pin->name.str() + " " + pin->justification.str() + " " +
                   std::to_string(pin->rotation));
  }
  void onPinProp(LACssPinProp* property) override {
    seen.push_back("X " + property->name.str() + "=" + property->value.str());
  }
  void onText(LACssText* text) override { seen.push_back("T [" + text->text.str() + "]"); }
  void onThickLine(LACssThickLine* line) override { seen.push_back("M " + std::to_string(line->lineStyle)); }
  void onThinLine(LACssThinLine* line) override { seen.push_back("L " + std::to_string(line->lineStyle)); }
  void onImage(LACssImage* image) override { seen.push_back("I " + image->text.str()); }
  // The reserved callbacks record nothing; a row that ended up in one would show as an entry
  // missing from seen.
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}

  // Filled in the order of the callbacks, so comparing it also checks the sequence of the rows.
  std::vector<std::string> seen;
};

TEST(LAVellumSymbolWriterRoundTrip, ReaderTakesEveryRowBack) {
  TempDir out;
  const fs::path file = out.path() / "full.css";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the reader opens it. Binary mode keeps the line feeds from being translated.
  std::ofstream(file, std::ios::binary) << joined(writeRows(*fullSymbol(), out.path().string()));
  LBString path(file.string());
  Collector reader(&path);
  LBStatus status;
  reader.parse(&status);
  // Checked before the entries, with the reader's error lines as the message, so a rejected row is
  // named and not just missing below.
  EXPECT_FALSE(reader.hasErrors) << reader.errorLines.str();
  EXPECT_EQ(reader.seen, (std::vector<std::string>{
                             "P QVX_LMAN_SYM_OUTLINE=-100,-50,100,50",
                             "M 1",
                             "L -1",
                             "L -1",
                             "L -1",
                             "L -1",
                             "L -1",
                             "L -1",
                             "L -1",
                             "A 20",
                             "T [first]",
                             "T []",
                             "T [third]",
                             "I $QVX_IMAGE|logo.bmp|30|15",
                             "L -1",
                             "C IN L 0",
                             "X PINNUM=1",
                             "C CLK R 2",
                             "P REF=U%d",
                             "P VALUE=10k\\PARAMETER",
                             "B IN,CLK",  // every member loses its enclosing quotes
                             "P HAS_FIXED_SIZE=3B",
                         }));
}

}  // namespace
