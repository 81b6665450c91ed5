#include "LAXmlEscape.h"

#include <cstdint>
#include <utility>

namespace {

// The decoded code point of a UTF-8 sequence at `at`, and its length; -1 for bytes that are no
// sequence (overlong forms and surrogates included).
std::pair<std::int32_t, std::size_t> decodeUtf8(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return {lead, 1};
  std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 0;
  if (length == 0 || lead > 0xf4 || at + length > text.size()) return {-1, 1};
  std::int32_t code = lead & (0x7f >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    if ((next & 0xc0) != 0x80) return {-1, 1};
    code = (code << 6) | (next & 0x3f);
  }
  static constexpr std::int32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kSmallest[length] || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return {-1, 1};
  return {code, length};
}

bool allowedInXml(std::int32_t code) {
  if (code < 0x20) return code == '\t' || code == '\n' || code == '\r';
  return code != 0xfffe && code != 0xffff;
}

}  // namespace

namespace quillmark {

void appendXmlEscaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    auto [code, length] = decodeUtf8(text, at);
    if (code < 0 || !allowedInXml(code)) {
      out += "\xef\xbf\xbd";
    } else if (code == '&') {
      out += "&amp;";
    } else if (code == '<') {
      out += "&lt;";
    } else if (code == '>') {
      out += "&gt;";
    } else if (code == '"') {
      out += "&quot;";
    } else if (code == '\'') {
      out += "&#39;";
    } else if (code == '\t' || code == '\n' || code == '\r') {
      // Kept as references so that attribute values keep them too.
      out += "&#" + std::to_string(code) + ";";
    } else {
      out.append(text.substr(at, length));
    }
    at += length;
  }
}

}  // namespace quillmark
