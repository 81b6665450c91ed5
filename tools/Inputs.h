#pragma once
// Inputs named on the command line, the images they may bring along, and the names of outputs.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "InputWalk.h"
#include "LAImageCopier.h"
#include "ToolOutput.h"

class LACssSymbolBuilder;

namespace quillmark::tool {

// A path, or "-" for standard input.
struct Input {
  std::filesystem::path path;  // as named or found, for messages
  bool standardInput = false;
  // The folder whose images the input may bring along: a named file's own folder, or the folder
  // named on the command line that it was found in; none for standard input.
  std::filesystem::path root;

  static Input of(const std::filesystem::path& argument);
  static Input of(const InputFile& file);
  // The folder its relative image paths start from: its own.
  std::filesystem::path folder() const { return path.has_parent_path() ? path.parent_path() : "."; }
  // The path the reader opens.
  std::string readPath() const { return standardInput ? "/dev/stdin" : path.string(); }
};

// Which images a conversion copies: regular files inside the input's root and inside the folders
// the user names with --images. Any other image is not copied and is reported with its line.
struct ImagePolicy {
  std::vector<std::filesystem::path> folders;

  void applyTo(LACssSymbolBuilder& builder, const Input& input) const;
};

// Reports what became of the images copied for `output`: another image already there under the
// name is a warning (exit 1), a copy that failed a failure (exit 2).
ExitCode reportImageCopies(FileReport& report, const std::filesystem::path& output,
                           const std::vector<LAImageCopy>& copies);
// The same, printed on standard error at once.
ExitCode reportImageCopies(const std::filesystem::path& output, const std::vector<LAImageCopy>& copies);

// True when both paths name one existing file (same device and inode).
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// The output file name for an input: its name with a final ".css" (any letter case), or else its
// extension, replaced by `extension`. A hidden ".x.css" gives ".x<extension>".
std::string outputNameOf(const std::filesystem::path& input, std::string_view extension);

}  // namespace quillmark::tool
