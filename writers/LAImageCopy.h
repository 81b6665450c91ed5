#pragma once
#include "arvel/LBString.h"

// The image rule both symbol writers share.
namespace quillmark {

// Copies the image at `path` into `imageFolder` (created when absent, one level), unless a file of
// its name is there already, and replaces `path` by the bare file name: the text after its last
// "/" or "\". Failures are ignored: the output names the image all the same.
void copyImage(const LBString& imageFolder, LBString& path);

}  // namespace quillmark
