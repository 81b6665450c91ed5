#pragma once
// The inputs of a command that takes files and folders: each file as given, and the CSS files of
// each folder, found recursively in sorted order.
#include <filesystem>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace quillmark::tool {

struct InputFile {
  std::filesystem::path path;      // the file to read
  std::filesystem::path relative;  // where it lies under the folder given; its name for a file given
  std::filesystem::path root;      // the folder given, or the folder of the file given
};

struct InputProblem {
  std::filesystem::path path;
  std::string message;
  bool fatal;  // a failure (exit code 2) rather than a note
};

struct InputList {
  std::vector<InputFile> files;
  std::vector<InputProblem> problems;
};

// A file argument is taken whatever its name (a missing one is left for its reader to report). In
// a folder, files whose names end in ".css" (any case) are taken, in the order of their names,
// folder by folder. Hidden files and folders (names starting with ".") are passed over. Links are
// never followed into folders (no loops, nothing counted twice); a link to a file is followed only
// when the file lies inside the folder given, so a library never reads outside itself.
InputList collectInputs(const std::vector<std::filesystem::path>& arguments);

// Reports every problem of the walk on standard error; the exit code they give.
ExitCode reportInputProblems(const InputList& inputs);

}  // namespace quillmark::tool
