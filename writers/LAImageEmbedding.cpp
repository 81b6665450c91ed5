/*
 * Independent helpers that turn image bytes and file names into text for a drawing. They keep no
 * state, and each works in a single pass over its input or its table.
 */
#include "LAImageEmbedding.h"

#include <cstdint>
#include <cstdio>

namespace quillmark {

std::string base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed, and
    // its sign bits would spoil the group.
    std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    // "=" stands where the input ran out: the single byte "M" gives "TQ==", two bytes give one
    // "=".
    out += i + 1 < bytes.size() ? kDigits[(group >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kDigits[group & 63] : '=';
  }
  return out;
}

const char* mediaTypeOf(const LBString& fileName) {
  static constexpr const char* kTypes[][2] = {{".bmp", "image/bmp"},   {".png", "image/png"},
                                              {".jpg", "image/jpeg"},  {".jpeg", "image/jpeg"},
                                              {".gif", "image/gif"},   {".svg", "image/svg+xml"},
                                              {".webp", "image/webp"}, {".ico", "image/x-icon"}};
  for (const auto& [suffix, type] : kTypes) {
    if (fileName.endsWith(suffix, false)) return type;
  }
  return "application/octet-stream";
}

std::string percentEncoded(std::string_view name) {
  std::string out;
  for (char c : name) {
    // The escape needs the unsigned value too: a negative one would print as eight hex digits and
    // be cut off by the four-char buffer.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
        c == '-' || c == '.' || c == '_' || c == '~') {
      out += c;
    } else {
      // Holds "%", two digits and the terminating null. "/" is escaped as well, as "%2F", so pass
      // a single name, not a path.
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", byte);
      out += escape;
    }
  }
  return out;
}

}  // namespace quillmark
