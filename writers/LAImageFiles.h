#pragma once
// Image files that writers copy beside their output; shared by the writers, not installed.
#include <string>

#include "arvel/LBString.h"

namespace quillmark::detail {

// The text after the last "/" or "\" of a path; a path without separators stays as it is.
LBString imageFileName(const LBString& path);

// The path itself when it names a file; a path written on a system that separates folders with "\"
// is tried with "/" when it does not.
LBString existingImageSource(const LBString& path);

// Copies the image at `source` into `imageFolder` (creating that one folder level when missing),
// unless a file of its name is there already: the first image of a name wins. Failures are
// ignored. Returns the bare file name.
LBString copyImageInto(const LBString& imageFolder, const LBString& source);

}  // namespace quillmark::detail
