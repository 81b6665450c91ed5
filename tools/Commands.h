#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Inputs.h"
#include "ToolOutput.h"

class LDPinShape;

namespace quillmark::tool {

// Lists every record of each CSS file ("-": standard input) on standard output.
ExitCode dumpFiles(const std::vector<std::filesystem::path>& files);

// Reads each pin-shape or custom-shape template into a pin shape and lists what it holds.
ExitCode showShapes(const std::vector<std::filesystem::path>& files);
// Reads one template into `shape`, listing the shape on standard output when `list` is set, and
// reports its problems on standard error.
ExitCode readTemplate(const std::filesystem::path& file, LDPinShape& shape, bool list);

struct ConvertOptions {
  std::string to;                      // the output form: "css" or "csm"
  std::filesystem::path outputFolder;  // empty: standard output (only for the single input "-")
  ImagePolicy images;
  bool inPlace = false;  // an output may replace its own input
};

// Converts each CSS file into the output folder, in the form `options.to`.
ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const ConvertOptions& options);

}  // namespace quillmark::tool
