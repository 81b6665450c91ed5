#pragma once
// The images inputs may bring along, what became of them, and the names of outputs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "InputWalk.h"
#include "LAImageCopier.h"
#include "ToolOutput.h"
#include "arvel/LBOutputFolder.h"

class LACssSymbolBuilder;

namespace quillmark::tool {

// Which images a conversion copies: regular files beneath the input's root and beneath the folders
// the user names with --images (links followed only while they stay inside one of them). Any other
// image is not copied and is reported with its line. The same folders confine the builder's look
// and the writer's read, so that an image swapped for a link in between is not read either.
struct ImagePolicy {
  std::vector<std::filesystem::path> folders;  // as named with --images
  std::vector<LBFolder> opened;                // the same, opened by openFolders

  void openFolders();
  void applyTo(LACssSymbolBuilder& builder, const InputFile& input) const;
  // A copier into `folder` that reads only what applyTo lets the builder keep.
  LAImageCopier copierFor(const LBOutputFolder& folder, const InputFile& input) const;
};

// Reports what became of the images copied for `output`: another image already there under the
// name, or an image that may not be read after all, is a warning (exit 1); a copy that failed a
// failure (exit 2).
ExitCode reportImageCopies(FileReport& report, const std::filesystem::path& output,
                           const std::vector<LAImageCopy>& copies);
// The same, printed on standard error at once.
ExitCode reportImageCopies(const std::filesystem::path& output, const std::vector<LAImageCopy>& copies);

// The output file name for an input: its name with a final ".css" (any letter case), or else its
// extension, replaced by `extension`. A hidden ".x.css" gives ".x<extension>".
std::string outputNameOf(const std::filesystem::path& input, std::string_view extension);

}  // namespace quillmark::tool
