#pragma once
// The inputs of a command that takes files and folders: each file as given, and the files of the
// kinds the command reads in each folder, found recursively in sorted order.
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace quillmark::tool {

// A kind of input file, known by the end of its name (any letter case).
struct InputKind {
  const char* extension;  // ".css"
};

// What each command reads: CSS symbols; pin-shape and custom-shape templates; both, for a form
// that converts either; the pin-shape templates that draw pins.
inline constexpr InputKind kSymbolInputs[] = {{".css"}};
inline constexpr InputKind kTemplateInputs[] = {{".pso"}, {".cso"}};
inline constexpr InputKind kPinShapeInputs[] = {{".pso"}};
inline constexpr InputKind kSymbolAndTemplateInputs[] = {{".css"}, {".pso"}, {".cso"}};

struct InputFile {
  std::filesystem::path path;      // the file to read; "-" for standard input
  std::filesystem::path relative;  // where it lies under the folder given; its name for a file given
  std::filesystem::path root;      // the folder given, or the folder of the file given; empty for "-"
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
// a folder, files whose names end in one of the kinds' extensions are taken, in the byte order of
// their names, folder by folder. Hidden files and folders (names starting with ".") are passed
// over unless named. Links are never followed into folders (no loops, nothing counted twice); a
// link to a file is followed only when the file lies inside the folder given, so a library never
// reads outside itself.
InputList collectInputs(const std::vector<std::filesystem::path>& arguments,
                        std::span<const InputKind> kinds);

// Reports every problem of the walk on standard error; the exit code they give.
ExitCode reportInputProblems(const InputList& inputs);

}  // namespace quillmark::tool
