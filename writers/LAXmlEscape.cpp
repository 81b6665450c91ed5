/*
 * Walks a text one UTF-8 character at a time and appends it escaped, for element text and quoted
 * attribute values alike.
 */
#include "LAXmlEscape.h"

#include <string>

#include "LAXmlCharacter.h"

namespace quillmark {

void appendXmlEscaped(std::string& out, std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const XmlCharacter character = xmlCharacterAt(text, at);
    const char c = text[at];
    // Comes before the length test because U+FFFE is three bytes long and would otherwise be
    // copied through.
    if (!character.allowed) {
      out += kReplacementCharacter;
    } else if (character.length > 1) {
      out.append(text.substr(at, character.length));
    } else if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else if (c == '"') {
      out += "&quot;";
    } else if (c == '\'') {
      out += "&#39;";
    } else if (c == '\t' || c == '\n' || c == '\r') {
      // Kept as references so that attribute values keep them too.
      out += "&#" + std::to_string(static_cast<int>(c)) + ";";
    } else {
      out += c;
    }
    // A malformed byte advances by one, so C3 followed by "<" gives U+FFFD, then "&lt;".
    at += character.length;
  }
}

}  // namespace quillmark
