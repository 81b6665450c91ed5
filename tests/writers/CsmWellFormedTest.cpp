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
      {"not a character: U+FFFE, one replacement", "\xEF\xBF\xBE", r},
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

// Texts of every kind from fragments that break XML or printf, in random symbols of every element.
class HostileSymbols {
 public:
  explicit HostileSymbols(unsigned seed) : random_(seed) {}

  std::string text() {
    static const char* const kFragments[] = {
        "&",      "&amp",   "&amp;", "<",     ">",        "\"",   "'",        "]]>",  "]]",    "]",
        "<![CDATA[", "%s",  "%n",    "%",     "\r\n",     "\r",   "\n",       "\t",   "\x01",  "\x1b",
        "\xC3\xA9", "\xC3", "\x80",  "\xFF",  "\xED\xA0\x80", "\xEF\xBF\xBF", "--", "<!--", "?>",   "a",
        "Name",   " ",      "/",     "\\",    "$PN",      "\xF0\x9F\x98\x80"};
    std::uniform_int_distribution<int> count(0, 12);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::string text;
    for (int i = count(random_); i > 0; --i) text += kFragments[pick(random_)];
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
    ASSERT_EQ(xmlProblem(document), "") << "symbol " << i << ":\n" << document;
  }
}

}  // namespace
