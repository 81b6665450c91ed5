#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "arvel/LPMatrixParser.h"
#include "mfc/CMemFile.h"

namespace {

using ::testing::ElementsAre;

// An "R" row of three columns in the order of `columns`, of token counts 2 and 3; with 2 tokens
// column 1 is absent.
LPMatrixMapData* threeColumnRow(std::initializer_list<std::uint16_t> columns) {
  LBArrayOb optional;
  auto* two = new LBArrayWord();
  two->add(2);
  two->add(1);
  auto* three = new LBArrayWord();
  three->add(3);
  optional.add(two);
  optional.add(three);
  LBArrayWord map;
  for (std::uint16_t column : columns) map.add(column);
  auto* row = new LPMatrixMapData(1, " ", "no1", &optional, &map, false);
  row->setName("R");
  return row;
}

// A reader of two row types: "R" rows of three columns (token counts 2 and 3; with 2 tokens
// column 1 is absent) and "G" rows of ";"-separated tokens up to END. Rows are listed as
// "<line>:<col0>|<col1>|...".
class TwoTypeReader : public LPMatrixParser {
 public:
  TwoTypeReader(CMemFile* file, bool skipBlankLines, bool quotedTokens)
      : LPMatrixParser(file, skipBlankLines, quotedTokens, nullptr) {}

  std::vector<std::string> rows;
  std::vector<std::string> names;
  bool deliverLongRows = false;
  bool rowsEndGroups = false;

 protected:
  void loadMapTable() override {
    mapTable->addChild(threeColumnRow({0, 1, 2}));
    auto* g = new LPMatrixMapData(1, ";", "tillEND", nullptr, nullptr, false);
    g->setName("G");
    mapTable->addChild(g);
  }

  LBString* getObjectName(LBString* line, LBString* name) override {
    names.push_back(line->str());
    if (line->startsWith("R")) *name = "R";
    if (line->startsWith("G")) *name = "G";
    if (line->startsWith("Z")) *name = "Z";  // a type the map table lacks
    return name;
  }

  LBStatus* processObject(LBObject* object, LBStatus* status) override {
    auto* row = dynamic_cast<LPMatrixRow*>(object);
    std::string text = std::to_string(lineNumber) + ":";
    for (int i = 0; i < row->getColumnCount(); ++i) text += (i ? "|" : "") + row->getColumn(i)->str();
    rows.push_back(text);
    return status;
  }

  bool endsOpenRow(const LBString& line) override { return rowsEndGroups && line.startsWith("R"); }

  bool onErrorParsingRow() override {
    rows.push_back(std::to_string(lineNumber) + ":error " + std::to_string(static_cast<int>(getRowError())));
    return deliverLongRows;
  }
};

std::vector<std::string> readRows(const char* text, bool skipBlankLines = true, bool quotedTokens = true,
                                  bool deliverLongRows = false) {
  CMemFile file(text);
  TwoTypeReader reader(&file, skipBlankLines, quotedTokens);
  reader.deliverLongRows = deliverLongRows;
  LBStatus status;
  reader.parse(&status);
  return reader.rows;
}

TEST(LPMatrixParserTest, OptionalColumnsAndLayouts) {
  EXPECT_THAT(readRows("R a b\nR a\nR a b c\n"), ElementsAre("1:R|a|b", "2:R||a", "3:error 2"));
  EXPECT_THAT(readRows("R \"x y\" \"\"\n"), ElementsAre("1:R|x y|"));
  EXPECT_THAT(readRows("R \"x y\" \"\"\n", true, false), ElementsAre("1:error 2"));
}

TEST(LPMatrixParserTest, LongRowsAreDeliveredOnlyWhenTheHostSaysSo) {
  EXPECT_THAT(readRows("R a b c d\n", true, true, true), ElementsAre("1:error 2", "1:R|a|b"));
}

TEST(LPMatrixParserTest, RowsUpToEnd) {
  EXPECT_THAT(readRows("G\n a ; b;;c \n\nd\nend\nR x y\n"), ElementsAre("1:G|a|b|c|d", "6:R|x|y"));
  EXPECT_THAT(readRows("G\n a;b"), ElementsAre("1:error 4", "1:G|a|b"));
}

TEST(LPMatrixParserTest, ALineThatStartsARowEndsAGroupWithoutEnd) {
  CMemFile file(std::string_view("G\na;b\n\nR x y  \nc\nG\nR z\n"));
  TwoTypeReader reader(&file, true, true);
  reader.rowsEndGroups = true;
  LBStatus status;
  reader.parse(&status);
  // The error is the group's; the line that ended it comes to getObjectName as it stood.
  EXPECT_THAT(reader.rows, ElementsAre("1:error 4", "1:G|a|b", "4:R|x|y", "6:error 4", "6:G", "7:R||z"));
  EXPECT_THAT(reader.names, ElementsAre("G", "R x y  ", "c", "G", "R z"));
}

TEST(LPMatrixParserTest, BlankLinesAndUnknownTypes) {
  CMemFile file(std::string_view("\n  \nR a b\nZ\n"));
  TwoTypeReader keepBlanks(&file, false, true);
  LBStatus status;
  keepBlanks.parse(&status);
  EXPECT_THAT(keepBlanks.names, ElementsAre("", "  ", "R a b", "Z"));
  EXPECT_THAT(keepBlanks.rows, ElementsAre("3:R|a|b", "4:error 1"));
}

TEST(LPMatrixParserTest, CopiesReadTheSameInput) {
  CMemFile file(std::string_view("R a b\n"));
  TwoTypeReader first(&file, true, true);
  TwoTypeReader second(first);
  LBStatus status;
  first.parse(&status);
  second.parse(&status);
  EXPECT_THAT(first.rows, ElementsAre("1:R|a|b"));
  EXPECT_EQ(first.rows, second.rows);
  EXPECT_TRUE(second.isKindOf("LPMatrixParser"));
  EXPECT_TRUE(second.isKindOf("LBParser"));
}

// A column map need not be in order: tokens land in the columns it names, also when a count leaves
// a column out ("2/1": with two tokens, column 1 is absent).
class ReversedColumnsReader : public LPMatrixParser {
 public:
  explicit ReversedColumnsReader(CMemFile* file) : LPMatrixParser(file, true, true, nullptr) {}
  std::vector<std::string> rows;

 protected:
  void loadMapTable() override { mapTable->addChild(threeColumnRow({2, 1, 0})); }
  bool nameRowInPlace(std::string_view& line, std::string_view& name) override {
    name = line.substr(0, 1);
    return true;
  }
  LBStatus* processObject(LBObject* object, LBStatus* status) override {
    auto* row = static_cast<LPMatrixRow*>(object);
    std::string text;
    for (int i = 0; i < row->getColumnCount(); ++i) {
      if (i > 0) text += '|';
      text += row->getColumnView(i);
    }
    rows.push_back(text);
    return status;
  }
};

TEST(LPMatrixParserTest, ColumnMapsOutOfOrder) {
  CMemFile file(std::string_view("R x\nR x y\nR\n"));
  ReversedColumnsReader reader(&file);
  LBStatus status;
  reader.parse(&status);
  EXPECT_THAT(reader.rows, ElementsAre("x||R", "y|x|R", "R||"));
}

}  // namespace
