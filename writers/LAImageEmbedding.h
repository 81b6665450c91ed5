#pragma once
// What a drawing needs to show an image: its media type, its bytes as base64 for a data: URI, and
// its file name as a relative URL.
#include <string>
#include <string_view>

#include "QuillmarkExport.h"
#include "arvel/LBString.h"

namespace quillmark {

// The media type of an image by the ending of its file name (any letter case);
// "application/octet-stream" for an ending not in the table.
const char* mediaTypeOf(const LBString& fileName);
// The bytes in base64 with padding, as a data: URI carries them.
std::string base64(std::string_view bytes);
// A file name as a relative URL: "#", "?", "%", blanks and every byte beyond ASCII would otherwise
// change what the reference names. Exported for the tool, whose report pages link to each other.
QUILLMARK_API std::string percentEncoded(std::string_view name);

}  // namespace quillmark
