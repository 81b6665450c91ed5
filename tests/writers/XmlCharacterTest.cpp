// The one UTF-8 check of the writers, and the writers that mend by it: the SVG writer's escaping,
// the CSM writer's CDATA sections and the symbol template writer's all give one text back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LACSMSymbolWriter.h"
#include "LASvgSymbolWriter.h"
#include "LAXmlCharacter.h"
#include "LDSymbolTemplateWriter.h"
#include "XmlCheck.h"
#include "dovrin/dovrin.h"

namespace {

using quillmark::xmlCharacterAt;

// Each row is decoded at offset 0, and `length` is how far a reader moves on. A malformed sequence
// has length 1, so the next byte is looked at afresh: E2 82 followed by "a" gives 1, and the
// letter is not swallowed. U+FFFE is well encoded but forbidden, so it keeps its full length of 3.
TEST(XmlCharacter, LengthAndWhetherADocumentMayHoldIt) {
  struct Case {
    const char* name;
    // A std::string rather than a C string, since the NUL row has to hold one real zero byte.
    std::string text;
    std::size_t length;
    bool allowed;
  };
  // Some literals are split in two because a hex escape takes in every hex digit after it: "\x82a"
  // would be read as one escape.
  const Case cases[] = {
      {"letter", "a", 1, true},
      {"tab, line feed, carriage return", "\t", 1, true},
      {"line feed", "\n", 1, true},
      {"carriage return", "\r", 1, true},
      {"NUL", std::string(1, '\0'), 1, false},
      {"other control character", "\x1f", 1, false},
      {"DEL is allowed", "\x7f", 1, true},
      {"two bytes", "\xC3\xA9", 2, true},
      {"three bytes", "\xE2\x82\xAC", 3, true},
      {"four bytes", "\xF0\x9F\x98\x80", 4, true},
      {"largest character", "\xF4\x8F\xBF\xBF", 4, true},
      {"U+FFFD itself", "\xEF\xBF\xBD", 3, true},
      {"U+FFFE: one character that may not be held", "\xEF\xBF\xBE", 3, false},
      {"U+FFFF", "\xEF\xBF\xBF", 3, false},
      {"lone continuation byte", "\x80", 1, false},
      {"lead byte at the end", "\xC3", 1, false},
      {"lead byte before a letter",
       "\xE2\x82"
       "a",
       1, false},
      {"overlong two bytes", "\xC0\xAF", 1, false},
      {"overlong three bytes", "\xE0\x80\xAF", 1, false},
      {"overlong four bytes", "\xF0\x80\x80\xAF", 1, false},
      {"surrogate", "\xED\xA0\x80", 1, false},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", 1, false},
      {"no lead byte of any length", "\xF8\x88\x80\x80\x80", 1, false},
      {"Latin-1 byte", "\xE9", 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const quillmark::XmlCharacter character = xmlCharacterAt(c.text, 0);
    EXPECT_EQ(character.length, c.length);
    EXPECT_EQ(character.allowed, c.allowed);
  }
}

// The decoding beneath: the character each well-formed sequence stands for, the tool's names
// included (which print control characters escaped).
TEST(XmlCharacter, WellFormedSequencesDecodeToTheirCharacter) {
  struct Case {
    std::string text;
    std::size_t length;
    char32_t code;
    // Tells of the encoding alone: U+FFFF is true here, though the table above does not allow it
    // in a document. Malformed rows have code 0, so this flag is what marks them.
    bool wellFormed;
  };
  const Case cases[] = {
      {"A", 1, U'A', true},
      {"\x7f", 1, 0x7f, true},
      {"\xC2\x85", 2, 0x85, true},  // a C1 control character
      {"\xC3\xA9", 2, 0xE9, true},
      {"\xE2\x82\xAC", 3, 0x20AC, true},
      {"\xEF\xBF\xBF", 3, 0xFFFF, true},
      {"\xF0\x9F\x98\x80", 4, 0x1F600, true},
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF, true},
      {"\xED\xA0\x80", 1, 0, false},
      {"\xC0\xAF", 1, 0, false},
      {"\xE2\x82", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const quillmark::Utf8Character character = quillmark::utf8CharacterAt(c.text, 0);
    EXPECT_EQ(character.length, c.length);
    EXPECT_EQ(character.code, c.code);
    EXPECT_EQ(character.wellFormed, c.wellFormed);
  }
}

// The character data of the first element named `element`.
std::string firstText(const std::string& document, const char* element) {
  const std::vector<std::string> texts = textsOf(document, element);
  // The marker keeps a missing element apart from an empty one, and front() from being called on
  // an empty vector.
  return texts.empty() ? "<none>" : texts.front();
}

// The text goes in as the symbol's name through c_str(), here and in the two helpers below, so a
// NUL in a case would cut it short.
std::string throughSvg(const std::string& text) {
  LDSymbol symbol(text.c_str());
  return firstText(LASvgSymbolWriter::symbolText(symbol, "no-such-output-folder"), "title");
}

std::string throughCsm(const std::string& text) {
  LDSymbol symbol(text.c_str());
  LBStatus status;
  LACSMSymbolWriter writer(&status, nullptr, "no-such-output-folder");
  // The visit fills the writer's list, so it comes before the list is read.
  symbol.accept(&writer);
  return firstText(joinedLines(*writer.getSymbolStrList()), "name");
}

std::string throughSymbolTemplate(const std::string& text) {
  // Only the first of the three strings carries the text; it is read back from Text1.
  LDSymbolPinTypeMapping mapping({text.c_str(), "", ""});
  LBStatus status;
  LBListString unused;
  LDSymbolTemplateWriter writer(&status, &unused);
  mapping.accept(&writer);
  return firstText(joinedLines(*writer.getSymbolStrList()), "Text1");
}

TEST(XmlCharacter, EveryWriterMendsATextAlike) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    const char* name;
    std::string text;
    std::string read;  // what a parser reads back
  };
  // The number of replacements follows the decoded lengths. C0 AF is malformed at both bytes and
  // gives two, ED A0 80 gives three and F4 90 80 80 four, while U+FFFE, one character of three
  // bytes, gives one.
  const Case cases[] = {
      {"characters of every length", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"U+FFFE and U+FFFF: one each",
       "a\xEF\xBF\xBE"
       "b\xEF\xBF\xBF"
       "c",
       "a" + r + "b" + r + "c"},
      {"malformed: one for each byte", "\xC0\xAF|\xED\xA0\x80|\xE2\x82|\xF4\x90\x80\x80",
       r + r + "|" + r + r + r + "|" + r + r + "|" + r + r + r + r},
      {"control characters",
       "a\x01"
       "b\x1f",
       "a" + r + "b" + r},
      {"tab and line feed kept", "a\tb\nc", "a\tb\nc"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The parsed text is compared, not the markup, so escaping and CDATA sections can share one
    // expected value.
    EXPECT_EQ(throughSvg(c.text), c.read);
    EXPECT_EQ(throughCsm(c.text), c.read);
    EXPECT_EQ(throughSymbolTemplate(c.text), c.read);
  }
}

}  // namespace
