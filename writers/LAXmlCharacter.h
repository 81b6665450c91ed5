#pragma once
// The one UTF-8 check of the XML and SVG writers: what character starts at a place of a text, and
// whether an XML 1.0 document may hold it. Every writer mends what may not be held the same way:
// one U+FFFD for each such character.
#include <cstddef>
#include <string_view>

namespace quillmark {

// U+FFFD, what stands in for a character that may not be held.
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

struct XmlCharacter {
  std::size_t length;  // in bytes; 1 for a byte that begins no well-formed character
  bool allowed;        // whether an XML document may hold it
};

// A byte that begins no well-formed UTF-8 character (a stray continuation byte, a lead byte cut
// short, an overlong form, a surrogate, beyond U+10FFFF) is a character of one byte that may not be
// held; U+FFFE, U+FFFF and control characters other than tab, line feed and carriage return are
// whole characters that may not be held.
inline XmlCharacter xmlCharacterAt(std::string_view text, std::size_t at) {
  auto byte = [&](std::size_t i) -> unsigned {
    return i < text.size() ? static_cast<unsigned char>(text[i]) : 0u;
  };
  auto inRange = [&](std::size_t i, unsigned low, unsigned high) {
    return byte(i) >= low && byte(i) <= high;
  };
  constexpr XmlCharacter kMalformed{1, false};
  const unsigned lead = byte(at);
  if (lead < 0x80) return {1, lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r'};
  if (lead >= 0xC2 && lead <= 0xDF) return inRange(at + 1, 0x80, 0xBF) ? XmlCharacter{2, true} : kMalformed;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // No overlong forms (E0 80..9F), no surrogates (ED A0..BF).
    const unsigned low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = lead == 0xED ? 0x9F : 0xBF;
    if (!inRange(at + 1, low, high) || !inRange(at + 2, 0x80, 0xBF)) return kMalformed;
    const bool nonCharacter = lead == 0xEF && byte(at + 1) == 0xBF && byte(at + 2) >= 0xBE;
    return {3, !nonCharacter};
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // No overlong forms (F0 80..8F), nothing beyond U+10FFFF (F4 90..).
    const unsigned low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned high = lead == 0xF4 ? 0x8F : 0xBF;
    if (!inRange(at + 1, low, high) || !inRange(at + 2, 0x80, 0xBF) || !inRange(at + 3, 0x80, 0xBF)) {
      return kMalformed;
    }
    return {4, true};
  }
  return kMalformed;
}

}  // namespace quillmark
