// Whatever texts a symbol carries, the CSM output is one well-formed document, and the texts come
// back from a parser as they were (but for what XML cannot carry at all).
#include <expat.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CsmWriterSupport.h"

using namespace csm_test;
using namespace vellum_test;

namespace {

// Runs the writer over the symbol through accept and joins its lines into the one text a parser
// would be given. The tests judge this text, not single lines, because an unclosed section or
// element shows only across the whole document.
std::string documentOf(LDSymbol& symbol) {
  LBStatus status;
  LACSMSymbolWriter writer(&status, nullptr, "no-such-output-folder");
  symbol.accept(&writer);
  return joinedLines(*writer.getSymbolStrList());
}

constexpr char kReplacement[] = "\xEF\xBF\xBD";

// The symbol name is written without placeholders, so it shows what the CDATA sections carry.
TEST(CsmWellFormed, UntouchedTextsComeBackAsTheyWere) {
  struct Case {
    const char* name;
    std::string text;
    std::string parsed;
  };
  const std::string r = kReplacement;
  // Broken UTF-8 costs one U+FFFD for each byte here: the surrogate ED A0 80 gives three, the cut
  // E2 82 two. The control character case is split into adjacent literals because a hex escape
  // takes every hex digit after it: \x01 directly followed by b would be read as the single
  // character 1B.
  const Case cases[] = {
      {"markup characters", "a&b<c>\"d'e&amp;", "a&b<c>\"d'e&amp;"},
      {"section end", "x]]>y", "x]]>y"},
      {"section ends in a row", "]]]>]]>>", "]]]>]]>>"},
      {"section end at both ends", "]]>a]]>", "]]>a]]>"},
      {"printf conversions", "%s%d%n%%", "%s%d%n%%"},
      {"tab and line feed", "a\tb\nc", "a\tb\nc"},
      {"carriage return, as XML reads line ends", "a\r\nb\rc", "a\nb\nc"},
      {"control characters", std::string("a\x01" "b\x1f" "c\x7f"), "a" + r + "b" + r + "c\x7f"},
      {"two- to four-byte characters", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"lone lead byte", "a\xC3", "a" + r},
      {"lone continuation byte", "\x80z", r + "z"},
      {"overlong form", "\xC0\xAF", r + r},
      {"surrogate", "\xED\xA0\x80", r + r + r},
      // A well-formed character XML cannot hold is one character: one U+FFFD.
      {"not a character: U+FFFE", "\xEF\xBF\xBE", r},
      {"not a character: U+FFFF, between others", "a\xEF\xBF\xBFz", "a" + r + "z"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", r + r + r + r},
      {"cut three-byte character", "\xE2\x82", r + r},
      {"Latin-1 byte", "caf\xE9", "caf" + r},
      {"long", std::string(100000, 'x') + "]]>", std::string(100000, 'x') + "]]>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol(c.text.c_str());
    const std::string document = documentOf(symbol);
    EXPECT_EQ(xmlProblem(document), "");
    const std::vector<std::string> names = textsOf(document, "name");
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0], c.parsed);
  }
}

// A long value is cut into parts of at most 255 bytes, never inside a character: every part is
// whole text, and the parts joined give the value back. VALID_PACK_TYPE keeps its first part.
TEST(CsmWellFormed, LongValuesAreCutBetweenCharacters) {
  const std::string e = "\xC3\xA9";               // two bytes
  const std::string euro = "\xE2\x82\xAC";       // three bytes
  const std::string face = "\xF0\x9F\x98\x80";  // four bytes
  struct Case {
    std::string value;
    std::vector<std::size_t> parts;  // the byte length of each part
  };
  // The limit counts bytes, so a part ends early when the next character would cross it. After 254
  // letters a two-byte character would reach 256: the first part stays at 254 and the second takes
  // 2 + 10 = 12. After 253 letters the same character ends exactly at 255 and stays in the first
  // part.
  std::vector<Case> cases = {
      {std::string(254, 'a') + e + std::string(10, 'b'), {254, 12}},
      {std::string(253, 'a') + e + std::string(10, 'b'), {255, 10}},
      {std::string(253, 'a') + euro + "b", {253, 4}},
      {std::string(252, 'a') + euro + "b", {255, 1}},
      {std::string(254, 'a') + face, {254, 4}},
      {std::string(251, 'a') + face + face, {255, 4}},
      {std::string(255, 'a'), {255}},
      {std::string(255, 'a') + e, {255, 2}},
  };
  std::string faces;
  for (int i = 0; i < 200; ++i) faces += face;
  // Only 63 whole four-byte characters fit into 255 bytes, which makes 252. The 800 bytes
  // therefore give three parts of 252 and a rest of 44.
  cases.push_back({faces, {252, 252, 252, 44}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.size());
    for (const char* name : {"DESC", "VALID_PACK_TYPE"}) {
      SCOPED_TRACE(name);
      LDSymbol symbol("s");
      auto* property = new LDProperty(name, c.value.c_str());
      property->setDisplayAttr(new LDDisplayAttrProperty());
      symbol.addProperty(property);
      const std::string document = documentOf(symbol);
      EXPECT_EQ(xmlProblem(document), "");
      const std::vector<std::string> values = textsOf(document, "value");
      // True for the property that is written as one value: it is still shortened to its first
      // part, but no further parts follow.
      const bool uncut = std::string(name) == "VALID_PACK_TYPE";
      ASSERT_EQ(values.size(), uncut ? 1u : c.parts.size());
      std::string joined;
      for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i].size(), c.parts[i]);
        // Half a character is not valid UTF-8 and would come back as U+FFFD, so finding none shows
        // that no cut fell inside one.
        EXPECT_EQ(values[i].find(kReplacement), std::string::npos) << "a character was cut";
        joined += values[i];
      }
      EXPECT_EQ(joined, uncut ? c.value.substr(0, c.parts[0]) : c.value);
      const std::vector<std::string> names = textsOf(document, "name");
      if (!uncut && c.parts.size() > 1) {
        // The last of n parts is named with n - 1 after the property name: the four parts of the
        // long run of faces end with DESC3.
        EXPECT_EQ(names.back(), std::string(name) + std::to_string(c.parts.size() - 1));
      }
    }
  }
}

// Texts of every kind from fragments that break XML or printf, in random symbols of every element.
class HostileSymbols {
 public:
  explicit HostileSymbols(unsigned seed) : random_(seed) {}

  std::string text() {
    // Neighbouring fragments can form something new: ]] before > makes a section end, and the lead
    // byte C3 before 80 makes a whole character.
    static const char* const kFragments[] = {
        "&",      "&amp",   "&amp;", "<",     ">",        "\"",   "'",        "]]>",  "]]",    "]",
        "<![CDATA[", "%s",  "%n",    "%",     "\r\n",     "\r",   "\n",       "\t",   "\x01",  "\x1b",
        "\xC3\xA9", "\xC3", "\x80",  "\xFF",  "\xED\xA0\x80", "\xEF\xBF\xBF", "--", "<!--", "?>",   "a",
        "Name",   " ",      "/",     "\\",    "$PN",      "\xF0\x9F\x98\x80"};
    std::uniform_int_distribution<int> count(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::string text;
    for (int i = count(random_); i > 0; --i) text += kFragments[pick(random_)];
    // One text in 21 gets 600 more bytes, more than twice the 255 a part may hold, so an ordinary
    // property value made of it needs at least three parts.
    if (std::uniform_int_distribution<int>(0, 20)(random_) == 0) text += std::string(600, 'v');
    return text;
  }

  std::unique_ptr<LDSymbol> symbol() {
    auto symbol = std::make_unique<LDSymbol>(text().c_str());
    auto* comment = add(*symbol, new LDCommentText(text().c_str(), 0, 0, 0, 0, 1, 2, 0, nullptr, nullptr));
    comment->setCharHeight(number());
    add(*symbol, new LDBitmap(0, 0, 10, 10, text().c_str()));
    auto* group = add(*symbol, new LDGroup());
    add(*group, new LDTextShape(text().c_str()));
    auto* custom = add(*group, new LDPinShape(text().c_str(), "CustomShape"));
    custom->getShapePath() = text().c_str();
    for (int i = 0; i < 3; ++i) {
      auto* port = add(*symbol, new LDPortReference(text().c_str()));
      port->setDisplayed(i != 1);
      auto* shape = new LDPinShape(text().c_str());
      shape->getShapePath() = text().c_str();
      shape->addGraphic(new LDGroup());
      port->getDisplay()->setPinShape(shape);
      addProperty(*port, text().c_str(), text());
    }
    addProperty(*symbol, text().c_str(), text());
    // This name is added to every symbol, so the property that keeps only its first part is met
    // whatever the random names are.
    addProperty(*symbol, "VALID_PACK_TYPE", text())->setParameter(true);
    return symbol;
  }

 private:
  int number() { return std::uniform_int_distribution<int>(-100, 100)(random_); }
  std::mt19937 random_;
};

TEST(CsmWellFormed, HostileSymbolsGiveWellFormedDocuments) {
  ScopedEmptyProperty placeholder({"&<]]>"});
  HostileSymbols generator(20261222);
  for (int i = 0; i < 400; ++i) {
    std::unique_ptr<LDSymbol> symbol = generator.symbol();
    const std::string document = documentOf(*symbol);
    // Stops at the first bad document and prints it whole, as the generator's state makes a symbol
    // depend on all those drawn before it.
    ASSERT_EQ(xmlProblem(document), "") << "symbol " << i << ":\n" << document;
  }
}

}  // namespace
