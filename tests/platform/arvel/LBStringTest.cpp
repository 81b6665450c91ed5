/*
 * Pins down the behaviour of the string, number conversion, tokenizer, tree, type and file helpers
 * with fixed expectations. Most checks are tables walked by a loop in which SCOPED_TRACE puts the
 * failing input into the message; the long format rows are compared with what snprintf gives.
 * Tests share no objects: each builds its own, and the file test works in a TempDir. Within a test
 * the order often matters, since strings are edited in place and a later expectation starts from
 * the result of the earlier edit.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>

#include <cmath>
#include <limits>

#include "TempDir.h"
#include "arvel/LBFile.h"
#include "arvel/LBStringTokenizer.h"
#include "arvel/LBTreeNode.h"
#include "arvel/LBType.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

// Leading blanks are skipped, one sign is taken, and digits are read up to the first other
// character, so "12.9" gives 12. "- 5" gives 0 because a digit must follow the sign directly.
// Where atoi leaves overflow undefined, the result stops at the nearer limit: "2147483648" gives
// kMax.
TEST(ConversionTest, IntegersFollowAtoiAndSaturate) {
  struct Case {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"42", 42},
      {"  \t-17xyz", -17},
      {"+8", 8},
      {"", 0},
      {"abc", 0},
      {"- 5", 0},
      {"12.9", 12},
      {"2147483647", kMax},
      {"2147483648", kMax},
      {"-2147483648", kMin},
      {"-2147483649", kMin},
      {"99999999999999999999999999", kMax},
      {"-000000000000000000000012", -12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LBString(c.text).toInt(), c.value);
  }
}

// The longest prefix that is a number counts: " -12.5e1x" is -12.5 times 10, so -125. In "1e" the
// exponent has no digits and is left out, which gives 1. "1,5" gives 1 because a comma is no
// decimal point here.
TEST(ConversionTest, RealsFollowAtof) {
  struct Case {
    const char* text;
    double value;
  } cases[] = {
      {"47", 47.0}, {" -12.5e1x", -125.0}, {"+.5", 0.5},    {"1e", 1.0},   {"0x10", 16.0}, {"", 0.0},
      {"e5", 0.0},  {"--1", 0.0},          {"1e-400", 0.0}, {"0.00", 0.0}, {"90.", 90.0},  {"1,5", 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(LBString(c.text).toDouble(), c.value);
  }
  // Values beyond the range of a double become an infinity that keeps the sign, unlike the integer
  // conversion, which clamps.
  EXPECT_EQ(LBString("1e400").toDouble(), std::numeric_limits<double>::infinity());
  EXPECT_EQ(LBString("-1e400").toDouble(), -std::numeric_limits<double>::infinity());
  // Long digit strings test the size of the value, not of the exponent field: this one is 1e-401,
  // too small even for a denormal, and the 400 nines below are close to 1e400.
  EXPECT_EQ(LBString(std::string("0.") + std::string(400, '0') + "1").toDouble(), 0.0);
  EXPECT_EQ(LBString(std::string(400, '9')).toDouble(), std::numeric_limits<double>::infinity());
  // NaN is unequal to itself, so an EXPECT_EQ could not pass here.
  EXPECT_TRUE(std::isnan(LBString("nan").toDouble()));
  EXPECT_EQ(LBString("-inf").toDouble(), -std::numeric_limits<double>::infinity());
}

// A plain cast from a double outside the int32 range, or from NaN, is undefined in C++, so both
// functions clamp and turn NaN into 0. Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
// -2147483648.6 would round to -2147483649, one below the range, and ends at kMin.
TEST(ConversionTest, RealsToIntegersHaveNoUndefinedCases) {
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::int32_t truncated;
    std::int32_t rounded;
  } cases[] = {
      {47.9, 47, 48},
      {-47.9, -47, -48},
      {2.5, 2, 3},
      {-2.5, -2, -3},
      {inf, kMax, kMax},
      {-inf, kMin, kMin},
      {1e300, kMax, kMax},
      {-1e300, kMin, kMin},
      {std::nan(""), 0, 0},
      {2147483647.4, kMax, kMax},
      {-2147483648.6, kMin, kMin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(arvel::toInt32Truncated(c.value), c.truncated);
    EXPECT_EQ(arvel::toInt32Rounded(c.value), c.rounded);
  }
}

TEST(LBStringTest, PositionsAndSearches) {
  LBString text("lib/shapes/sw.pso");
  LBString part;
  // Both positions are inclusive: 4 to 9 are the six letters of "shapes". An end past the text is
  // cut to its length, and an end before the start gives an empty string.
  EXPECT_EQ(text.substring(4, 9, part).str(), "shapes");
  EXPECT_EQ(text.substring(11, 100, part).str(), "sw.pso");
  EXPECT_EQ(text.substring(5, 2, part).str(), "");
  EXPECT_EQ(text.left(3, part).str(), "lib");
  EXPECT_EQ(text.find("/"), 3);
  EXPECT_EQ(text.reverseFind("/"), 10);
  // The second argument asks for a case-sensitive search; a miss gives -1.
  EXPECT_EQ(text.find("SHAPES", false), 4);
  EXPECT_EQ(text.find("SHAPES", true), -1);
  EXPECT_EQ(text.reverseFind("x"), -1);
  EXPECT_TRUE(text.endsWith("PSO", false));
  EXPECT_FALSE(text.endsWith("PSO", true));
  // The last argument lets leading blanks of the text be passed over, and the one before it makes
  // the comparison case-sensitive.
  EXPECT_TRUE(LBString("  l 1").startsWith("L ", false, true));
  EXPECT_FALSE(LBString("  l 1").startsWith("L ", true, true));
  EXPECT_FALSE(LBString("  l 1").startsWith("l ", true, false));
  // Substring into the string itself.
  text.substring(0, text.reverseFind(".") - 1, text);
  // The last dot is at position 13, so the inclusive end of 12 keeps the thirteen characters
  // before it.
  EXPECT_EQ(text.str(), "lib/shapes/sw");
}

TEST(LBStringTest, EditsInPlace) {
  LBString text("  \"a<b\" & \"c\"\r\n");
  text.trim();
  EXPECT_EQ(text.str(), "\"a<b\" & \"c\"");
  // The given character is removed everywhere, not just at the two ends: all four quotes go.
  text.stripQuotes('"');
  EXPECT_EQ(text.str(), "a<b & c");
  EXPECT_EQ(text.replace("<", "_Less_Than_Character_"), 1);
  EXPECT_EQ(text.str(), "a_Less_Than_Character_b & c");
  // Replacements are not scanned again.
  LBString loop("aaa");
  EXPECT_EQ(loop.replace("a", "aa"), 3);
  EXPECT_EQ(loop.str(), "aaaaaa");
  // Every occurrence is replaced by a longer word, and the search resumes after each replacement.
  LBString escaped("<a<<b<");
  EXPECT_EQ(escaped.replace("<", "_Less_Than_Character_"), 4);
  EXPECT_EQ(escaped.str(),
            "_Less_Than_Character_a_Less_Than_Character__Less_Than_Character_b_Less_Than_Character_");
  LBString grown("ab ab");
  // After the first replacement the second "ab" has moved from position 3 to 5. Resuming at the
  // old offset, or inside the new text, would give another count or result.
  EXPECT_EQ(grown.replace("ab", "abab"), 2);
  EXPECT_EQ(grown.str(), "abab abab");
  LBString mixed("Port PORT port");
  EXPECT_EQ(mixed.replace("port", "x", false), 3);
  EXPECT_EQ(LBString("clk&en").upperCase().str(), "CLK&EN");
  EXPECT_EQ(LBString("ABC").compareNoCase("abc"), 0);
  // With the second argument true, blanks around either text do not count.
  EXPECT_EQ(LBString(" abc ").compareNoCase("ABC ", true), 0);
  EXPECT_LT(LBString("abc").compareNoCase("abd"), 0);
}

// An argument may point into the buffer that format is about to overwrite, so the new text must be
// complete before the old one is changed or released.
TEST(LBStringTest, FormatTakesItsOwnTextAsArgument) {
  LBString name("NAME");
  name.format("%s%d", name.getBuffer(), 2);
  EXPECT_EQ(name.str(), "NAME2");
  // The long text forces the buffer to grow, and the last argument reads the old text again after
  // it.
  std::string big(5000, 'x');
  LBString grown("start");
  grown.format("%s|%s|%s", grown.getBuffer(), big.c_str(), grown.getBuffer());
  EXPECT_EQ(grown.str(), "start|" + big + "|start");
  // A value holding a conversion is an argument, never a format.
  LBString value;
  value.format("\"%s\"", "100%s");
  EXPECT_EQ(value.str(), "\"100%s\"");
}

// The plain conversions are formatted apart from printf; every other one goes to printf, and both
// give what printf gives.
TEST(LBStringTest, FormatGivesWhatPrintfGives) {
  LBString text;
  // The smallest int is written as a difference because 2147483648 does not fit an int. It is also
  // the value whose negation overflows, which a hand-written digit loop must allow for.
  EXPECT_EQ(text.format("%d|%d|%d|%c|%%|%s", 0, -2147483647 - 1, 2147483647, 'R', "x").str(),
            "0|-2147483648|2147483647|R|%|x");
  // The double nearest to 1.005 lies slightly below it, so two decimals give 1.00 and not 1.01.
  EXPECT_EQ(text.format("%5d|%-3s|%x|%.2f|%s", 42, "a", 255, 1.005, "tail").str(), "   42|a  |ff|1.00|tail");
  EXPECT_EQ(text.format("no conversions").str(), "no conversions");
  EXPECT_EQ(text.format("%s", "").str(), "");
  const std::string long_(3000, 'y');
  EXPECT_EQ(text.format("%08d%s", 7, long_.c_str()).str(), "00000007" + long_);
}

// Plain rows are made in a buffer of their own: a field that meets its end, a text longer than it
// and a literal longer than it all come out as printf writes them.
TEST(LBStringTest, FormatOfLongRowsGivesWhatPrintfGives) {
  const auto printf_ = [](const char* templateText, auto... args) {
    // The first snprintf call only measures. Its result leaves out the terminating null, hence the
    // extra character, which pop_back takes off again after the second call.
    std::string out(static_cast<std::size_t>(std::snprintf(nullptr, 0, templateText, args...)) + 1, '\0');
    std::snprintf(out.data(), out.size(), templateText, args...);
    out.pop_back();
    return out;
  };
  LBString text;
  // Each step shifts the later fields by one character, so a buffer that ends in this range is met
  // before, inside and after a number, a character and a text.
  for (std::size_t pad = 240; pad <= 260; ++pad) {
    SCOPED_TRACE(pad);
    const std::string lead(pad, 'a');
    const std::string literal = lead + " %d %c %s %% %d";
    EXPECT_EQ(text.format(literal.c_str(), -2147483647 - 1, 'Q', "text", 12345).str(),
              printf_(literal.c_str(), -2147483647 - 1, 'Q', "text", 12345));
    EXPECT_EQ(text.format("%s|%s|%d", lead.c_str(), lead.c_str(), 7).str(),
              printf_("%s|%s|%d", lead.c_str(), lead.c_str(), 7));
  }
}

// Collects the tokens as copies, so the list does not depend on how long a token pointer stays
// valid. The final false keeps the delimiters themselves out of the result.
std::vector<std::string> tokens(const char* text, const char* delimiters, bool keepEmpty) {
  LBStringTokenizer tokenizer(LBString(text), delimiters, keepEmpty, false);
  std::vector<std::string> all;
  for (LBString* token = nullptr; tokenizer.getNextToken(token);) all.push_back(token->str());
  return all;
}

// With empty tokens kept, n delimiters give n + 1 tokens, so "a," ends in an empty one and an
// empty text is one empty token. Without them an empty text gives no token at all.
TEST(LBStringTokenizerTest, EmptyTokensAreKeptOrSkipped) {
  struct Case {
    const char* text;
    bool keepEmpty;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a,,b", true, {"a", "", "b"}},
      {"a,,b", false, {"a", "b"}},
      {"a,", true, {"a", ""}},
      {",a", false, {"a"}},
      {"", true, {""}},
      {"", false, {}},
      {"5/5/6 6/5 7", true, {"5/5/6", "6/5", "7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.keepEmpty ? " keep" : " skip"));
    // The one case that starts with '5' is split at blanks, so its slashes stay inside the tokens;
    // the others are split at commas.
    EXPECT_THAT(tokens(c.text, c.text[0] == '5' ? " " : ",", c.keepEmpty), ElementsAreArray(c.tokens));
  }
  // Delimiters are tokens of their own here: "a", "," and "b".
  LBStringTokenizer withDelimiters(LBString("a,b"), ",", true, true);
  EXPECT_EQ(withDelimiters.countTokens(), 3);
}

TEST(LBTreeNodeTest, OwnsChildrenAndRefusesCycles) {
  auto* root = new LBTreeNode("root");
  auto* a = new LBTreeNode("a");
  auto* b = new LBTreeNode("b");
  EXPECT_TRUE(root->addChild(a));
  // The last argument is the position, so b goes in front of a, as the iteration below shows.
  EXPECT_TRUE(root->addChild(b, 1, 0));
  EXPECT_FALSE(root->addChild(a)) << "a node already in a tree";
  EXPECT_FALSE(a->addChild(root)) << "an ancestor";
  EXPECT_FALSE(a->addChild(a));
  std::vector<std::string> names;
  // The cursor is part of the node and must be reset before a walk; getNextChild gives null at the
  // end.
  root->initChildIter();
  for (LBTreeNode* child = root->getNextChild(); child != nullptr; child = root->getNextChild()) {
    names.push_back(child->getName().str());
  }
  EXPECT_THAT(names, ElementsAre("b", "a"));
  EXPECT_EQ(a->getParent(), root);
  EXPECT_EQ(root->findChild("a"), a);
  // A deep chain is deleted without recursion.
  LBTreeNode* tip = b;
  for (int i = 0; i < 200000; ++i) {
    auto* next = new LBTreeNodeWrap("deep", new LBString("owned"), true);
    tip->addChild(next);
    tip = next;
  }
  // Deleting the root frees a, b and the whole chain under b, so none of them may be deleted here.
  // One call frame per level would need 200000 nested calls.
  delete root;
}

TEST(LBTypeTest, SlotsAndRotations) {
  LBRotation turns(1, 3);
  // Slot 1 holds the angle: three quarter turns are 270 degrees.
  EXPECT_EQ(turns.getTypeId(1), 270);
  LBJustification centre('C');
  // 67 is the character code of 'C'. Slots that hold nothing, such as 0 and 7, read as 0.
  EXPECT_EQ(centre.getTypeId(1), 67);
  EXPECT_EQ(centre.getTypeId(0), 0);
  EXPECT_EQ(centre.getTypeId(7), 0);
  LBColor color;
  color.setTypeId(1, 4, nullptr);
  EXPECT_EQ(color.getTypeId(1), 4);
  EXPECT_TRUE(color.isKindOf("LBType"));
  EXPECT_FALSE(color.isKindOf("LBRotation"));
}

TEST(LBFileTest, CopiesWithoutReplacingAndCreatesOneLevel) {
  TempDir dir;
  std::string source = dir.write("logo.bmp", "first").string();
  std::string folder = (dir.path() / "images").string();
  std::string target = folder + "/logo.bmp";
  // Mode 0 asks only whether the path exists: -1 means no, 0 means yes.
  EXPECT_EQ(LBFile::access(folder.c_str(), 0), -1);
  EXPECT_TRUE(LBFile::createDirectory(folder.c_str()));
  EXPECT_FALSE(LBFile::createDirectory((dir.path() / "a" / "b").string().c_str())) << "one level only";
  EXPECT_EQ(LBFile::access(folder.c_str(), 0), 0);
  // The last argument forbids replacing an existing target. The second copy to the same name
  // therefore fails, and the target still reads "first".
  EXPECT_TRUE(LBFile::copyFile(source.c_str(), target.c_str(), true));
  std::string other = dir.write("other.bmp", "second").string();
  EXPECT_FALSE(LBFile::copyFile(other.c_str(), target.c_str(), true));
  EXPECT_EQ(readFile(target), "first");
  EXPECT_FALSE(LBFile::copyFile((dir.path() / "missing").string().c_str(), (folder + "/m").c_str(), true));
  LBString logical;
  LBFile::convertPhysicalToLogicalPath(logical, LBString("lib\\shapes/sw"));
  EXPECT_EQ(logical.str(), "lib/shapes/sw");
}

}  // namespace
