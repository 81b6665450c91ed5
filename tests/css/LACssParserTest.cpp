#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "CssReading.h"
#include "arvel/LBStringTokenizer.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// One row and what the reader makes of it. `errorLines` is empty for a row without a missing
// mandatory value; `hasErrors` also covers rows that are rejected.
struct RowCase {
  const char* css;
  std::vector<std::string> records;
  bool hasErrors = false;
  const char* errorLines = "";
};

void expectRows(const std::vector<RowCase>& cases) {
  for (const RowCase& c : cases) {
    for (const CssInput& input : kCssInputs) {
      SCOPED_TRACE(std::string(c.css) + " [" + input.name + "]");
      CssResult result = readCss(input, c.css);
      EXPECT_THAT(result.records, ElementsAreArray(c.records));
      EXPECT_EQ(result.hasErrors, c.hasErrors);
      EXPECT_EQ(result.errorLines, c.errorLines);
    }
  }
}

TEST(CssRowsTest, LineRows) {
  expectRows({
      {"L 10 20 30 40 -1 4\n", {"1 L start=(10,20) end=(30,40) style=-1 color=4"}, false, ""},
      // Without its style an M row is clean and gets style 0; an L row is reported and keeps -1.
      {"M 0 0 100 0 4\n", {"1 M start=(0,0) end=(100,0) style=0 color=4"}, false, ""},
      {"L 0 0 100 0 4\n", {"1 L start=(0,0) end=(100,0) style=-1 color=4"}, true, "1"},
      {"L 1 2 3 4\n", {"1 L start=(1,2) end=(3,4) style=-1 color=0"}, true, "1"},
      {"M 1 2 3 4\n", {"1 M start=(1,2) end=(3,4) style=0 color=0"}, true, "1"},
      // The letter test ignores case.
      {"l 1 2 3 4 5 6\n", {"1 L start=(1,2) end=(3,4) style=5 color=6"}, false, ""},
      // Fewer tokens than any layout: the columns fill in order and the line is reported.
      {"L 1 2\n", {"1 L start=(1,2) end=(0,0) style=-1 color=0"}, true, "1"},
      // More tokens than columns: the row is rejected, not read into other columns.
      {"L 1 2 3 4 5 6 7\n", {}, true, ""},
  });
}

TEST(CssRowsTest, ArcRows) {
  expectRows({
      {"A 0 0 50 0 360 4\n", {"1 A center=(0,0) radius=50 start=0 end=360 color=4"}, false, ""},
      {"A 5 -5 10 12.5 90.25 3\n", {"1 A center=(5,-5) radius=10 start=12.5 end=90.25 color=3"}, false, ""},
      {"A 0 0 50 0 360\n", {"1 A center=(0,0) radius=50 start=0 end=360 color=0"}, true, "1"},
  });
}

TEST(CssRowsTest, TextAndImageRows) {
  expectRows({
      {"T 100 200 0 0 47 0 0 1 0 5 4\nHello\n",
       {"1 T location=(100,200) rotation=0 param4=0 charHeight=41 param6=0 param7=0 justification=1 param9=0 "
        "textLength=5 color=4 text=\"Hello\""}},
      // The text line is taken as it stands: blanks, quotes and row letters included.
      {"T 0 0 90 0 29 0 0 2 0 3 1\n  \"L 1 2\" \n",
       {"1 T location=(0,0) rotation=90 param4=0 charHeight=25 param6=0 param7=0 justification=2 param9=0 "
        "textLength=3 color=1 text=\"  \\\"L 1 2\\\" \""}},
      // An empty colour column is reported and leaves colour 0.
      {"T 1 2 0 0 47 0 0 0 0 1\nx\n",
       {"1 T location=(1,2) rotation=0 param4=0 charHeight=41 param6=0 param7=0 justification=0 param9=0 "
        "textLength=1 color=0 text=\"x\""},
       true,
       "1"},
      // An image row skips column 5 and reads its charHeight from column 6, truncated.
      {"T 10 20 90 0 99 47.9 3 4 1 5 6 7\n$QVX_IMAGE|logo.bmp|100|50\n",
       {"1 T image location=(10,20) rotation=90 param4=0 charHeight=47 param6=3 param7=4 justification=1 "
        "param9=5 textLength=6 color=7 text=\"$QVX_IMAGE|logo.bmp|100|50\""}},
      // The marker anywhere in the text line makes an image; an image row is never reported.
      {"T 1 2 0 0 47 0 0 1 0 5 1\nsee QVX_IMAGE here\n",
       {"1 T image location=(1,2) rotation=0 param4=0 charHeight=0 param6=0 param7=1 justification=0 "
        "param9=5 textLength=1 color=0 text=\"see QVX_IMAGE here\""}},
      // The marker is matched in its letter case only.
      {"T 1 2 0 0 47 0 0 1 0 5 1\nqvx_image\n",
       {"1 T location=(1,2) rotation=0 param4=0 charHeight=41 param6=0 param7=0 justification=1 param9=0 "
        "textLength=5 color=1 text=\"qvx_image\""}},
  });
}

TEST(CssRowsTest, ConnectionRows) {
  expectRows({
      {"C 100 200 A1 110 190 0 1 47 0 L\n",
       {"1 C hotSpot=(100,200) name=\"A1\" nameLocation=(110,190) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=1 height=41 rotation=0 justification=\"L\""}},
      {"C 0 10 \"clk n\" 5 5 1 1 -3 0 3 0 0 47 3 R\n",
       {"1 C hotSpot=(0,10) name=\"CLK N\" nameLocation=(5,5) bubbleable=1 bubbled=1 bubbleStart=(-3,0) "
        "bubbleEnd=(3,0) filled=0 height=41 rotation=3 justification=\"R\""}},
      // Not bubbleable: the bubble line columns are not read.
      {"C 0 0 P 0 0 0 1 7 8 9 10 1 47 1 C\n",
       {"1 C hotSpot=(0,0) name=\"P\" nameLocation=(0,0) bubbleable=0 bubbled=1 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=1 height=41 rotation=1 justification=\"C\""}},
      // Only "0" clears filled; "00" does not.
      {"C 0 0 P 0 0 0 00 47 0 L\n",
       {"1 C hotSpot=(0,0) name=\"P\" nameLocation=(0,0) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=1 height=41 rotation=0 justification=\"L\""}},
      // Seven tokens: columns 7 to 15 are absent, the line is reported once, the defaults stay.
      {"C 1 2 X 3 4 0\n",
       {"1 C hotSpot=(1,2) name=\"X\" nameLocation=(3,4) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=1 height=41 rotation=0 justification=\"L\""},
       true,
       "1"},
      // Nine tokens fill columns 12 and 13 (filled, size): rotation and justification are missing.
      {"C 1 2 X 3 4 0 0 57\n",
       {"1 C hotSpot=(1,2) name=\"X\" nameLocation=(3,4) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=0 height=50 rotation=0 justification=\"L\""},
       true,
       "1"},
      // Ten tokens add column 14 (rotation): only the justification is missing.
      {"C 1 2 X 3 4 0 0 57 2\n",
       {"1 C hotSpot=(1,2) name=\"X\" nameLocation=(3,4) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=0 height=50 rotation=2 justification=\"L\""},
       true,
       "1"},
      // Eight tokens: the eighth is column 12 (filled).
      {"C 1 2 X 3 4 0 0\n",
       {"1 C hotSpot=(1,2) name=\"X\" nameLocation=(3,4) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=0 height=41 rotation=0 justification=\"L\""},
       true,
       "1"},
      // Twelve tokens fits no layout: the columns fill in order and the line is reported.
      {"C 1 2 X 3 4 1 1 5 6 7 8\n",
       {"1 C hotSpot=(1,2) name=\"X\" nameLocation=(3,4) bubbleable=1 bubbled=1 bubbleStart=(5,6) "
        "bubbleEnd=(7,8) filled=1 height=41 rotation=0 justification=\"L\""},
       true,
       "1"},
  });
}

TEST(CssRowsTest, PropertyRows) {
  const std::string fields =
      "name=\"REF\" value=\"U?\" location=(10,-20) rotation=90 param6=0 charHeight=41 param8=0 param9=0 ";
  expectRows({
      {"P \"REF\" \"U?\" 10 -20 90 0.00 47 0 0 1 0 1 0 2 5\n",
       {"1 P " + fields + "justification=1 param11=0 nameVisible=1 valueVisible=0 param14=1 color=5"}},
      {"X \"REF\" \"U?\" 10 -20 90 0.00 47 0 0 2 0 0 1 0 5\n",
       {"1 X " + fields + "justification=2 param11=0 nameVisible=0 valueVisible=1 param14=0 color=5"}},
      // The shown columns are true unless they read exactly 0.
      {"P \"REF\" \"U?\" 10 -20 90 0.00 47 0 0 1 0 2 00 0 5\n",
       {"1 P " + fields + "justification=1 param11=0 nameVisible=1 valueVisible=1 param14=0 color=5"}},
      // Fourteen tokens: no justification and no colour, one report.
      {"P REF U? 10 -20 90 0 47 0 0 0 1 1 1\n",
       {"1 P " + fields + "justification=0 param11=0 nameVisible=1 valueVisible=1 param14=1 color=0"},
       true,
       "1"},
      // Fifteen tokens: no colour.
      {"P REF U? 10 -20 90 0 47 0 0 1 0 1 1 1\n",
       {"1 P " + fields + "justification=1 param11=0 nameVisible=1 valueVisible=1 param14=1 color=0"},
       true,
       "1"},
      // Quoted values keep their blanks and delimiters; "" is a present, empty value.
      {"P \"DESCRIPTION\" \"dual  op-amp, 5 V\" 0 0 0 0 0 0 0 0 0 1 1 0 0\n",
       {"1 P name=\"DESCRIPTION\" value=\"dual  op-amp, 5 V\" location=(0,0) rotation=0 param6=0 "
        "charHeight=0 "
        "param8=0 param9=0 justification=0 param11=0 nameVisible=1 valueVisible=1 param14=0 color=0"}},
      {"P \"VALUE\" \"\" 0 0 0 0 0 0 0 0 0 1 1 0 0\n",
       {"1 P name=\"VALUE\" value=\"\" location=(0,0) rotation=0 param6=0 charHeight=0 param8=0 param9=0 "
        "justification=0 param11=0 nameVisible=1 valueVisible=1 param14=0 color=0"}},
  });
}

TEST(CssRowsTest, QuotedTokens) {
  // The value column of a P row shows how a token was split.
  auto valueOf = [](const char* value) {
    return std::string("P N ") + value + " 0 0 0 0 0 0 0 0 0 1 1 0 0\n";
  };
  struct Case {
    const char* token;
    const char* value;
  } cases[] = {
      {"\"a\"b\"", "a\\\"b"},    // the closing quote is the one before a blank
      {"\"\"\"\"", "\\\"\\\""},  // a token of quotes only
      {"x\"y\"", "x\\\"y\\\""},  // quotes inside an unquoted token are characters
      {"\"\"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    CssResult result = readCssFromMemory(valueOf(c.token));
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_THAT(result.records[0], ::testing::HasSubstr(std::string("value=\"") + c.value + "\" "));
    EXPECT_FALSE(result.hasErrors);
  }
  // A quote that never closes is an ordinary character, so the columns stay in place.
  CssResult open = readCssFromMemory("P \"abc 5 0 0 0 0 0 0 0 0 0 1 1 0 0\n");
  ASSERT_EQ(open.records.size(), 1u);
  EXPECT_THAT(open.records[0], ::testing::HasSubstr("name=\"\\\"abc\" value=\"5\""));
}

// Sizes are heights times 1.145: the reader multiplies by the double nearest 1/1.145 and rounds
// half away from zero. These products lie just above a half, where a shorter factor or a
// truncation gives one less.
TEST(CssRowsTest, SizesRoundToTheNearestHeight) {
  struct Case {
    const char* size;
    int height;
  } cases[] = {{"50", 44}, {"75", 66}, {"533", 466}, {"1146", 1001}, {"-75", -66}, {"47.9", 42}, {"0", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    CssResult result = readCssFromMemory(std::string("P N V 0 0 0 0 ") + c.size + " 0 0 0 0 1 1 0 0\n");
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_THAT(result.records[0], ::testing::HasSubstr(" charHeight=" + std::to_string(c.height) + " "));
  }
}

TEST(CssRowsTest, BubbleGroupRows) {
  expectRows({
      // Every fully quoted element loses its quotes, the first and the last as well.
      {"B\n(\"A\",\"B\",\"C\")\nEND\n", {"1 B members=\"A\",\"B\",\"C\""}},
      {"B\n(\"X\")\nEND\n", {"1 B members=\"X\""}},
      {"B\n\"X\")\nEND\n", {"1 B members=\"X\""}},
      {"B\n( \"A\" ,\"E\"F\", \"C\" )\nEND\n", {"1 B members=\"A\",\"E\\\"F\",\"C\""}},
      {"b\n(X)\nend\n", {"1 B members=\"X\""}},
      // Quotes that do not enclose the element stay.
      {"B\n(\"A,B\"x)\nEND\n", {"1 B members=\"\\\"A\",\"B\\\"x\""}},
      {"B\n(\")\nEND\n", {"1 B members=\"\\\"\""}},
      // Only the enclosing parentheses come off: names keep their own.
      {"B\n(\"D(0)\",D(1),\"D(2)\")\nEND\n", {"1 B members=\"D(0)\",\"D(1)\",\"D(2)\""}},
      {"B\n((A))\nEND\n", {"1 B members=\"(A)\""}},
      // Elements spread over several lines, blank lines and padding between them.
      {"B\n(\"A\" , \"B\",\n\n \"C\")\n  END  \nL 0 0 1 1 1 1\n",
       {"1 B members=\"A\",\"B\",\"C\"", "6 L start=(0,0) end=(1,1) style=1 color=1"}},
      {"B\nEND\n", {"1 B members="}},
      // A line that begins with B and goes on is no row.
      {"B (A)\n", {}, true, ""},
  });
}

TEST(CssFramingTest, LinesThatAreNoRows) {
  expectRows({
      {"Q 1 2\nL 1 2 3 4 5 6\n", {"2 L start=(1,2) end=(3,4) style=5 color=6"}, true, ""},
      {"L\n", {}, true, ""},
      {"\tL 1 2 3 4 5 6\n", {"1 L start=(1,2) end=(3,4) style=5 color=6"}, false, ""},
      {"L\t1 2 3 4 5 6\n", {}, true, ""},
      {"", {}, false, ""},
      {"\n \n\t\n", {}, false, ""},
  });
}

TEST(CssFramingTest, LineNumbersCountEveryPhysicalLine) {
  const std::string css =
      "\n"                          // 1
      "T 0 0 0 0 47 0 0 0 0 1 1\n"  // 2
      "\n"                          // 3: the text line, blank
      "B\n"                         // 4
      "\n"                          // 5
      "(A)\n"                       // 6
      "END\n"                       // 7
      "   \n"                       // 8
      "L 0 0 1 1 -1\n"              // 9: colour missing
      "A 0 0 1 0 360\n"             // 10: colour missing
      "L 0 0 1 1 -1";               // 11, without line feed
  for (const CssInput& input : kCssInputs) {
    SCOPED_TRACE(input.name);
    CssResult result = readCss(input, css);
    ASSERT_EQ(result.records.size(), 5u);
    EXPECT_EQ(result.records[0].substr(0, 4), "2 T ");
    EXPECT_THAT(result.records[0], ::testing::EndsWith("text=\"\""));
    EXPECT_EQ(result.records[1], "4 B members=\"A\"");
    EXPECT_EQ(result.records[2].substr(0, 4), "9 L ");
    EXPECT_EQ(result.records[3].substr(0, 5), "10 A ");
    EXPECT_EQ(result.records[4].substr(0, 5), "11 L ");
    EXPECT_EQ(result.errorLines, "9,10,11");
  }
}

TEST(CssFramingTest, UnfinishedRowsAreDeliveredAndFlagged) {
  struct Case {
    const char* css;
    std::vector<std::string> records;
    std::vector<std::string> rowErrors;
  } cases[] = {
      {"L 0 0 1 1 1 1\nT 0 0 0 0 47 0 0 0 0 1 1",
       {"1 L start=(0,0) end=(1,1) style=1 color=1",
        "2 T location=(0,0) rotation=0 param4=0 charHeight=41 param6=0 param7=0 justification=0 param9=0 "
        "textLength=1 color=1 text=\"\""},
       {"2 no-text-line"}},
      {"B\n(\"A\",\n\"B\"\n", {"1 B members=\"A\",\"B\""}, {"1 no-end"}},
      {"L 1 2 3 4 5 6 7\nL 1 2 3 4 5 6\n", {"2 L start=(1,2) end=(3,4) style=5 color=6"}, {"1 too-many"}},
      // A group without END ends before the first line that is a row and no bracketed list: the
      // group keeps what it read, the line is read as its own row.
      {"B\n(\"A\",\"B\")\nC 1 2 P 3 4 0 1 47 0 L\nX \"N\" \"1\" 0 0 0 0 22 0 0 0 0 1 1 0 3\n",
       {"1 B members=\"A\",\"B\"",
        "3 C hotSpot=(1,2) name=\"P\" nameLocation=(3,4) bubbleable=0 bubbled=0 bubbleStart=(0,0) "
        "bubbleEnd=(0,0) filled=1 height=41 rotation=0 justification=\"L\"",
        "4 X name=\"N\" value=\"1\" location=(0,0) rotation=0 param6=0 charHeight=19 param8=0 param9=0 "
        "justification=0 param11=0 nameVisible=1 valueVisible=1 param14=0 color=3"},
       {"1 no-end"}},
      // Continuation lines, blank lines, lines of no known type and bracketed lines that look like
      // rows stay members; a row letter in lower case and a B alone end the group.
      {"B\n(A,\n\n B,\nQ 1 2,\n(L 1 2 3 4 5 6)\nl 1 2 3 4 5 6\nB\n(C)\nEND\n",
       {"1 B members=\"A\",\"B\",\"Q 1 2\",\"(L 1 2 3 4 5 6\"", "7 L start=(1,2) end=(3,4) style=5 color=6",
        "8 B members=\"C\""},
       {"1 no-end"}},
      {"B\nB\nEND\n", {"1 B members=", "2 B members="}, {"1 no-end"}},
  };
  for (const Case& c : cases) {
    for (const CssInput& input : kCssInputs) {
      SCOPED_TRACE(std::string(c.css) + " [" + input.name + "]");
      CssResult result = readCss(input, c.css);
      EXPECT_THAT(result.records, ElementsAreArray(c.records));
      EXPECT_THAT(result.rowErrors, ElementsAreArray(c.rowErrors));
      EXPECT_TRUE(result.hasErrors);
    }
  }
}

// Each member line costs the same however long the group is already: a group of 300,000 lines
// reads in well under a second where a quadratic reader takes hours.
TEST(CssFramingTest, LongBubbleGroupsAreReadWhole) {
  constexpr int kLines = 300000;
  struct Case {
    const char* name;
    const char* end;
    std::vector<std::string> rowErrors;
    std::size_t records;
    int rowLine;  // of the L row after the group
  } cases[] = {
      {"with END", "END\nL 0 0 1 1 1 1\n", {}, 2, kLines + 3},
      {"without END, then a row", "L 0 0 1 1 1 1\n", {"1 no-end"}, 2, kLines + 2},
      {"without END at the end of the input", "", {"1 no-end"}, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string css = "B\n";
    for (int i = 0; i < kLines; ++i) css += "(\"A" + std::to_string(i) + "\",\"B\")\n";
    css += c.end;

    struct GroupHost : RecordingHost {
      using RecordingHost::RecordingHost;
      std::vector<std::string> firstMembers;
      int members = 0;
      void onBubbleGroup(LACssBubbleGroup* group) override {
        members = group->members.getSize();
        for (int i = 0; i < 3 && i < members; ++i)
          firstMembers.push_back(static_cast<LBString*>(group->members.getAt(i))->str());
        firstMembers.push_back(static_cast<LBString*>(group->members.getAt(members - 1))->str());
        RecordingHost::onRecord('B', "");
      }
    };
    CMemFile file(css);
    GroupHost host(&file);
    LBStatus status;
    host.parse(&status);
    EXPECT_EQ(host.members, 2 * kLines);
    // Only the group's enclosing parentheses come off, as in a group written on one line.
    EXPECT_THAT(host.firstMembers, ElementsAre("A0", "\"B\")", "(\"A1\"", "B"));
    EXPECT_THAT(host.rowErrors, ElementsAreArray(c.rowErrors));
    ASSERT_EQ(host.records.size(), c.records);
    if (c.records == 2) {
      EXPECT_EQ(host.records[1].substr(0, 9), std::to_string(c.rowLine) + " L ");
    }
  }
}

TEST(CssFramingTest, ReadingFromFileAndMemoryAgreeAcrossBlockBoundaries) {
  // Rows of growing length make line feeds and CRLF pairs fall on every offset of the file
  // reader's blocks; one row is longer than a block.
  std::string css;
  for (int i = 0; i < 3000; ++i) {
    css += "P \"NAME" + std::to_string(i) + "\" \"" + std::string(static_cast<std::size_t>(i % 97), 'v') +
           "\" 0 0 0 0 47 0 0 0 0 1 1 0 " + std::to_string(i % 16) + "\n";
    if (i % 500 == 0) css += "T 0 0 0 0 47 0 0 0 0 1 1\n" + std::string(70000, 't') + "\n";
  }
  CssResult fromMemory = readCssFromMemory(css);
  EXPECT_EQ(fromMemory.records.size(), 3006u);
  EXPECT_FALSE(fromMemory.hasErrors);
  EXPECT_EQ(readCssFromFile(css), fromMemory);
  CssResult crlf = readCssFromFile(withCrLf(css));
  EXPECT_EQ(crlf, fromMemory);
}

TEST(CssFramingTest, MissingFileIsReportedAsAnError) {
  LBString path("/nonexistent/folder/symbol.css");
  RecordingHost host(&path);
  LBStatus status;
  host.parse(&status);
  EXPECT_TRUE(host.hasErrors);
  EXPECT_THAT(host.rowErrors, ElementsAre("0 unreadable"));
  EXPECT_FALSE(host.getReadFailure().isEmpty());
  EXPECT_THAT(host.records, IsEmpty());
}

TEST(CssErrorLinesTest, EachLineIsListedOnceInTheOrderReported) {
  struct Case {
    std::vector<int> reports;
    const char* errorLines;
  } cases[] = {
      {{12, 40, 41}, "12,40,41"},
      {{12, 1}, "12,1"},
      {{5, 7, 5}, "5,7"},
      {{1, 12, 1, 12, 2}, "1,12,2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.errorLines);
    CMemFile empty;
    RecordingHost host(&empty);
    for (int line : c.reports) {
      host.lineNumber = line;
      host.handleMandatoryMissing(nullptr);
    }
    EXPECT_EQ(host.errorLines.str(), c.errorLines);
    EXPECT_TRUE(host.hasErrors);
  }
}

TEST(CssErrorLinesTest, AHostThatEditsErrorLinesIsRespected) {
  CMemFile empty;
  RecordingHost host(&empty);
  host.lineNumber = 3;
  host.handleMandatoryMissing(nullptr);
  host.errorLines = "7";
  host.handleMandatoryMissing(nullptr);
  host.lineNumber = 7;
  host.handleMandatoryMissing(nullptr);
  EXPECT_EQ(host.errorLines.str(), "7,3");
}

TEST(CssErrorLinesTest, ManyBadLinesAreAllListed) {
  std::string css;
  const int kLines = 100000;
  for (int i = 0; i < kLines; ++i) css += "L 0 0 1 1\n";
  CssResult result = readCssFromMemory(css);
  EXPECT_EQ(result.records.size(), static_cast<std::size_t>(kLines));
  LBStringTokenizer lines(LBString(result.errorLines.c_str()), ",", false, false);
  EXPECT_EQ(lines.countTokens(), kLines);
  EXPECT_TRUE(result.errorLines.ends_with(",99999,100000"));
}

TEST(CssParserTest, SecondParseKeepsTheErrorFlag) {
  CMemFile file(std::string_view("Q\n"));
  RecordingHost host(&file);
  LBStatus status;
  host.parse(&status);
  ASSERT_TRUE(host.hasErrors);
  file.SetLength(0);
  file.SeekToBegin();
  file.Write("L 0 0 1 1 1 1\n", 14);
  host.parse(&status);
  EXPECT_TRUE(host.hasErrors);
  EXPECT_EQ(host.records.size(), 1u);
  EXPECT_EQ(host.records[0].substr(0, 2), "1 ");
}

TEST(CssParserTest, ClassIdentity) {
  CMemFile empty;
  RecordingHost host(&empty);
  EXPECT_EQ(host.getClassName()->str(), "LACssParser");
  EXPECT_TRUE(host.isKindOf("LACssParser"));
  EXPECT_TRUE(host.isKindOf("LPMatrixParser"));
  EXPECT_TRUE(host.isKindOf("LBObject"));
  EXPECT_FALSE(host.isKindOf("LACss"));
  EXPECT_FALSE(host.isKindOf(nullptr));
}

TEST(CssParserTest, MapTableHoldsTheEightRowTypes) {
  struct Inspector : RecordingHost {
    using RecordingHost::RecordingHost;
    LBTreeNode* table() { return mapTable; }
  };
  CMemFile empty;
  Inspector host(&empty);
  LBStatus status;
  host.parse(&status);
  ASSERT_NE(host.table(), nullptr);
  EXPECT_EQ(host.table()->getName().str(), "SymbolMapTable");
  std::vector<std::string> names;
  for (int i = 0; i < host.table()->getChildCount(); ++i)
    names.push_back(host.table()->getChildAt(i)->getName().str());
  EXPECT_THAT(names, ElementsAre("L ", "M ", "A ", "T ", "C ", "P ", "X ", "B "));
  auto* c = dynamic_cast<LPMatrixMapData*>(host.table()->getChildAt(4));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->getColumnCount(), 16);
  // Eight tokens fill columns 0 to 6 and 12.
  ASSERT_NE(c->getLayout(8), nullptr);
  EXPECT_THAT(std::vector<int>(c->getLayout(8), c->getLayout(8) + 8), ElementsAre(0, 1, 2, 3, 4, 5, 6, 12));
  EXPECT_EQ(c->getLayout(12), nullptr);
}

// Bytes that are not a symbol file never crash the reader; they are flagged.
TEST(CssRobustnessTest, HostileInput) {
  std::string nul("L 1 2\0 3 4 -1 4\n", 16);
  std::string manyTokens = "T";
  for (int i = 0; i < 1000000; ++i) manyTokens += " 7";
  manyTokens += "\ntext\n";
  std::string garbage;
  for (int i = 0; i < 4096; ++i) garbage += static_cast<char>((i * 7919) % 256);
  struct Case {
    const char* name;
    std::string css;
    std::size_t records;
    bool hasErrors;
  } cases[] = {
      {"NUL byte inside a token", nul, 1, false},
      {"binary garbage", garbage, 0, true},
      {"10 MB line", "L " + std::string(10 * 1024 * 1024, '7') + " 1 2 3 -1 4\n", 1, false},
      {"a million tokens", manyTokens, 1, false},
      {"line of only quotes", "P " + std::string(100000, '"') + "\n", 1, true},
      {"quotes that never close", "P \"a \"b \"c " + std::string(200000, '"') + "x\n", 1, true},
      {"huge numbers", "A 99999999999999999999 -99999999999999999999 1e999 -1e999 nan 4\n", 1, false},
      {"missing END", "B\n(\"A\",\"B\"", 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const CssInput& input : kCssInputs) {
      if (c.css.size() > 1000000 && input.crlf) continue;
      SCOPED_TRACE(input.name);
      CssResult result = readCss(input, c.css);
      EXPECT_EQ(result.records.size(), c.records);
      EXPECT_EQ(result.hasErrors, c.hasErrors);
    }
  }
  CssResult huge = readCssFromMemory("A 99999999999999999999 -99999999999999999999 1e999 -1e999 nan 4\n");
  EXPECT_THAT(huge.records,
              ElementsAre("1 A center=(2147483647,-2147483648) radius=1 start=-inf end=nan color=4"));
}

TEST(CssRobustnessTest, HugeSizesSaturate) {
  CssResult result = readCssFromMemory(
      "T 0 0 0 0 1e300 0 0 0 0 1 1\nx\nT 0 0 0 0 0 -1e300 0 0 1 1 1\nQVX_IMAGE\n"
      "C 0 0 A 0 0 0 1 nan 0 L\n");
  ASSERT_EQ(result.records.size(), 3u);
  EXPECT_THAT(result.records[0], ::testing::HasSubstr("charHeight=2147483647 "));
  EXPECT_THAT(result.records[1], ::testing::HasSubstr("charHeight=-2147483648 "));
  EXPECT_THAT(result.records[2], ::testing::HasSubstr("height=0 "));
}

// A size or a truncated height is told of as saturated exactly when rounding half away from zero
// (sizes) or dropping the fraction (image heights) passes a 32-bit limit.
TEST(CssRobustnessTest, SaturationIsToldAtTheLimits) {
  struct Case {
    const char* row;
    bool saturated;
  };
  const Case cases[] = {
      // Text sizes are the column times 0.8733624454148472, then rounded.
      {"T 0 0 0 0 2458868776 0 0 0 0 1 1\nx\n", false},
      {"T 0 0 0 0 2458868777 0 0 0 0 1 1\nx\n", true},
      {"T 0 0 0 0 -2458868777 0 0 0 0 1 1\nx\n", false},
      {"T 0 0 0 0 -2458868778 0 0 0 0 1 1\nx\n", true},
      // Image heights (column 6) lose their fraction.
      {"T 0 0 0 0 0 2147483647.9 0 0 1 1 1\nQVX_IMAGE\n", false},
      {"T 0 0 0 0 0 2147483648 0 0 1 1 1\nQVX_IMAGE\n", true},
      {"T 0 0 0 0 0 -2147483648.9 0 0 1 1 1\nQVX_IMAGE\n", false},
      {"T 0 0 0 0 0 -2147483649 0 0 1 1 1\nQVX_IMAGE\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    CMemFile file{std::string_view(c.row)};
    RecordingHost host(&file);
    LBStatus status;
    host.parse(&status);
    bool saturated = false;
    for (const LACssDiagnostic& note : host.diagnostics.list()) saturated |= note.problem == LACssProblem::SaturatedNumber;
    EXPECT_EQ(saturated, c.saturated);
  }
}

// The reader keeps one record of each type and renews it for every row: whatever a host does to a
// record in its callback, the next record of the type is delivered as a new one would be, with the
// objects a pin record owns in place even when the host took them over.
class ScribblingHost : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  std::vector<std::string> notNew;

  void onThinLine(LACssThinLine* line) override {
    RecordingHost::onThinLine(line);
    if (line->extraValue != 0) notNew.push_back(std::to_string(lineNumber) + " extraValue");
    line->startPoint.x = line->endPoint.y = line->lineStyle = line->color = line->extraValue = 77;
  }
  void onImage(LACssImage* image) override {
    RecordingHost::onImage(image);
    if (image->imageValue1 != 0 || image->imageValue6 != 0) notNew.push_back(std::to_string(lineNumber) + " imageValue");
    image->imageValue1 = image->imageValue6 = image->color = image->charHeight = 77;
    image->text = "scribbled";
  }
  void onConnection(LACssConnection* pin) override {
    RecordingHost::onConnection(pin);
    if (pin->extraText1 == nullptr || !pin->extraText1->isEmpty() || pin->extraText2 == nullptr ||
        !pin->extraText2->isEmpty() || pin->extraList == nullptr || pin->extraList->getCount() != 0 ||
        pin->extraIndex != -1)
      notNew.push_back(std::to_string(lineNumber) + " extras");
    pin->name = "SCRIBBLED";
    pin->justification = "R";
    pin->bubbleLineStart.x = pin->bubbleLineEnd.y = pin->height = pin->rotation = 77;
    pin->filled = pin->bubbleable = pin->bubbled = true;
    // The host takes the first text over, and changes the rest.
    delete pin->extraText1;
    pin->extraText1 = nullptr;
    *pin->extraText2 = "scribbled";
    pin->extraList->add(pin->extraText2);
    pin->extraIndex = 5;
  }
  void onPinProp(LACssPinProp* property) override {
    RecordingHost::onPinProp(property);
    property->name = property->value = "scribbled";
    property->justification = property->color = property->charHeight = 77;
    property->nameVisible = property->valueVisible = property->param14 = false;
  }
  void onBubbleGroup(LACssBubbleGroup* group) override {
    RecordingHost::onBubbleGroup(group);
    group->members.clearReferences();
  }
};

TEST(CssRowsTest, RecordsComeNewForEveryRow) {
  const std::string css =
      "L 1 2 3 4 -1 4\nL 5 6 7 8\n"
      "T 1 2 0 0 47 0 0 1 0 5 4\nQVX_IMAGE|a.bmp|1|2\nT 1 2 0 0 0 47 0 0 1 0 5\nQVX_IMAGE|b.bmp|1|2\n"
      "C 1 2 \"A\" 3 4 1 0 5 6 7 8 1 47 0 L\nC 1 2 \"B\" 3 4 0 1 47 0 L\nC 1 2 \"C\" 3 4 0\n"
      "X \"N\" \"1\" 1 2 0.00 0.00 22 0 0 1 0 1 1 0 4\nX \"T\" \"in\" 1 2 0.00 0.00 22 0 0 0 0 0 0 0\n"
      "B\n(\"A\",\"B\")\nEND\nB\n(\"C\")\nEND\n";
  CMemFile scribbled{std::string_view(css)};
  ScribblingHost scribbler(&scribbled);
  LBStatus status;
  scribbler.parse(&status);
  EXPECT_THAT(scribbler.notNew, IsEmpty());
  EXPECT_EQ(scribbler.records, readCssFromMemory(css).records);
}

// Lines that are rows are named where they lie; getObjectName hears of every other line, so that a
// host can name or note them, and a row it names is read as such.
class NamingHost : public RecordingHost {
 public:
  using RecordingHost::RecordingHost;
  std::vector<std::string> asked;

 protected:
  LBString* getObjectName(LBString* line, LBString* name) override {
    asked.push_back(line->str());
    if (line->startsWith("my ")) {
      *line = "L 1 2 3 4 -1 4";
      *name = "L ";
      return name;
    }
    return RecordingHost::getObjectName(line, name);
  }
};

// A host that names lines itself is asked of every line that may start a row, rows included.
TEST(CssRowsTest, GetObjectNameHearsOfEveryLine) {
  CMemFile file{std::string_view("L 0 0 1 1 -1 4\n  foo bar\nmy line\nB\n(\"A\")\nEND\nB more\n")};
  NamingHost host(&file);
  LBStatus status;
  host.parse(&status);
  EXPECT_THAT(host.asked, ElementsAre("L 0 0 1 1 -1 4", "  foo bar", "my line", "B", "B more"));
  EXPECT_THAT(host.records, ElementsAre("1 L start=(0,0) end=(1,1) style=-1 color=4",
                                        "3 L start=(1,2) end=(3,4) style=-1 color=4", "4 B members=\"A\""));
  EXPECT_TRUE(host.hasErrors);
}

}  // namespace
