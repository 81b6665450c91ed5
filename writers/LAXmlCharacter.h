#pragma once
// The one UTF-8 check: what character starts at a place of a text, and whether an XML 1.0 document
// may hold it. Every XML and SVG writer mends what may not be held the same way, one U+FFFD for
// each such character; the tool decides by it which names it prints as they are.
#include <cstddef>
#include <string_view>

namespace quillmark {

// U+FFFD, what stands in for a character that may not be held.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct XmlCharacter {
  std::size_t length;  // in bytes; 1 for a byte that begins no well-formed character
  bool allowed;        // whether an XML document may hold it
};

struct Utf8Character {
  std::size_t length;  // in bytes; 1 for a byte that begins no well-formed character
  char32_t code;       // the character; 0 when it is not well-formed
  bool wellFormed;
};

// The UTF-8 character that starts at `at`. A byte that begins no well-formed character (a stray
// continuation byte, a lead byte cut short, an overlong form, a surrogate, beyond U+10FFFF) is a
// character of one byte that is not well-formed.
inline Utf8Character utf8CharacterAt(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  auto inRange = [&](std::size_t i, unsigned low, unsigned high) {
    return byte(i) >= low && byte(i) <= high;
  };
  auto continued = [&](char32_t code, std::size_t from, std::size_t length) {
    for (std::size_t i = from; i < from + length; ++i) code = code << 6 | (byte(i) & 0x3F);
    return code;
  };
  constexpr Utf8Character kMalformed{1, 0, false};
  const unsigned lead = byte(at);
  if (lead < 0x80) return {1, lead, true};
  if (lead >= 0xC2 && lead <= 0xDF) {
    return inRange(at + 1, 0x80, 0xBF) ? Utf8Character{2, continued(lead & 0x1F, at + 1, 1), true} : kMalformed;
  }
  if (lead >= 0xE0 && lead <= 0xEF) {
    // No overlong forms (E0 80..9F), no surrogates (ED A0..BF).
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    if (!inRange(at + 1, low, high) || !inRange(at + 2, 0x80, 0xBF)) return kMalformed;
    return {3, continued(lead & 0x0F, at + 1, 2), true};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // No overlong forms (F0 80..8F), nothing beyond U+10FFFF (F4 90..).
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    if (!inRange(at + 1, low, high) || !inRange(at + 2, 0x80, 0xBF) || !inRange(at + 3, 0x80, 0xBF)) {
      return kMalformed;
    }
    return {4, continued(lead & 0x07, at + 1, 3), true};
  }
  return kMalformed;
}

// A character that is not well-formed may not be held; nor may U+FFFE, U+FFFF and control
// characters other than tab, line feed and carriage return.
inline XmlCharacter xmlCharacterAt(std::string_view text, std::size_t at) {
  const Utf8Character character = utf8CharacterAt(text, at);
  if (!character.wellFormed) return {1, false};
  const char32_t code = character.code;
  const bool allowed = code >= 0x20 ? code != 0xFFFE && code != 0xFFFF : code == '\t' || code == '\n' || code == '\r';
  return {character.length, allowed};
}

}  // namespace quillmark
