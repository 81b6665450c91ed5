#pragma once
// The library's entry: what a host that loads the library asks of it before anything else.
#include "QuillmarkExport.h"
#include "QuillmarkVersion.h"

// The version of the loaded library, "major.minor.patch"; a host built against other headers
// compares it with QUILLMARK_VERSION. The text lives as long as the library.
extern "C" QUILLMARK_API const char* quillmarkVersion();
