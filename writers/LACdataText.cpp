#include "LACdataText.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::string_view kSectionEnd = "]]>";
constexpr std::string_view kSplitSectionEnd = "]]]]><![CDATA[>";
constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool isContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 character of an allowed XML character at `at`, or 0. Bytes
// past the end read as NUL, which is never a continuation byte.
std::size_t characterLength(const unsigned char* at) {
  const unsigned char lead = at[0];
  if (lead < 0x80) return lead >= 0x20 || lead == '\t' || lead == '\n' || lead == '\r' ? 1 : 0;
  if (lead >= 0xC2 && lead <= 0xDF) return isContinuation(at[1]) ? 2 : 0;
  if (lead >= 0xE0 && lead <= 0xEF) {
    // No overlong forms (E0 80..9F), no surrogates (ED A0..BF).
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
    if (at[1] < low || at[1] > high || !isContinuation(at[2])) return 0;
    // U+FFFE and U+FFFF are not XML characters.
    if (lead == 0xEF && at[1] == 0xBF && at[2] >= 0xBE) return 0;
    return 3;
  }
  if (lead >= 0xF0 && lead <= 0xF4) {
    // No overlong forms (F0 80..8F), nothing beyond U+10FFFF (F4 90..).
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
    if (at[1] < low || at[1] > high || !isContinuation(at[2]) || !isContinuation(at[3])) return 0;
    return 4;
  }
  return 0;
}

// U+FFFE and U+FFFF: well-formed UTF-8 that XML does not allow.
bool isNonCharacter(const unsigned char* at) {
  return at[0] == 0xEF && at[1] == 0xBF && (at[2] == 0xBE || at[2] == 0xBF);
}

}  // namespace

namespace quillmark {

bool repairCdata(const char* text, std::string& out) {
  const std::string_view whole(text);
  const auto* bytes = reinterpret_cast<const unsigned char*>(text);
  bool changed = false;
  std::size_t copiedUpTo = 0;
  std::size_t at = 0;
  // Only what has to change is spliced in; the rest is copied in runs.
  auto splice = [&](std::size_t skipped, std::string_view with) {
    if (!changed) {
      out.clear();
      out.reserve(whole.size() + with.size());
      changed = true;
    }
    out.append(whole.substr(copiedUpTo, at - copiedUpTo)).append(with);
    at += skipped;
    copiedUpTo = at;
  };
  while (at < whole.size()) {
    const unsigned char byte = bytes[at];
    if (byte == ']' && whole.compare(at, kSectionEnd.size(), kSectionEnd) == 0) {
      splice(kSectionEnd.size(), kSplitSectionEnd);
    } else if (byte >= 0x20 && byte < 0x80) {
      ++at;
    } else if (std::size_t length = characterLength(bytes + at); length != 0) {
      at += length;
    } else if (isNonCharacter(bytes + at)) {
      splice(3, kReplacementCharacter);  // one character, one U+FFFD
    } else {
      splice(1, kReplacementCharacter);
    }
  }
  if (changed) out.append(whole.substr(copiedUpTo));
  return changed;
}

CdataText::CdataText(const char* text) : original_(text != nullptr ? text : "") {
  repaired_ = repairCdata(original_, text_);
}

}  // namespace quillmark
