#pragma once
// Texts of the SVG drawings and the HTML report, escaped for XML and HTML text and attribute values.
#include <string>
#include <string_view>

namespace quillmark {

// Appends `text` to `out` escaped; bytes that are not UTF-8, and characters that XML does not
// allow, become U+FFFD.
void appendXmlEscaped(std::string& out, std::string_view text);

}  // namespace quillmark
