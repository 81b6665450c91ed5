/*
 * One left-to-right scan finds what a CDATA section cannot hold; for each find, splice appends the
 * untouched run before it and then the replacement. The result of repairCdata tells CdataText
 * which of its two texts get() hands out.
 */
#include "LACdataText.h"

#include <string_view>

#include "LAXmlCharacter.h"

namespace {

constexpr std::string_view kSectionEnd = "]]>";
constexpr std::string_view kSplitSectionEnd = "]]]]><![CDATA[>";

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
    // The first replacement discards what the caller left in `out`; without one, `out` keeps its
    // old content, so it counts only when the result is true.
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
      // In "]]]>" the first "]" passes as plain text and the match starts at the second.
      splice(kSectionEnd.size(), kSplitSectionEnd);
    } else if (byte >= 0x20 && byte < 0x80) {
      ++at;
    } else if (const XmlCharacter character = xmlCharacterAt(whole, at); character.allowed) {
      at += character.length;
    } else {
      // The length must be at least 1 here, or the scan would never advance.
      splice(character.length, kReplacementCharacter);
    }
  }
  if (changed) out.append(whole.substr(copiedUpTo));
  return changed;
}

CdataText::CdataText(const char* text) : original_(text != nullptr ? text : "") {
  repaired_ = repairCdata(original_, text_);
}

}  // namespace quillmark
