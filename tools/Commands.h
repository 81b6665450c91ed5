#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "Inputs.h"
#include "ToolOutput.h"

namespace quillmark::tool {

// Lists every record of each CSS file ("-": standard input) on standard output.
ExitCode dumpFiles(const std::vector<std::filesystem::path>& files);

struct ConvertOptions {
  std::string to;                      // the output form: "css"
  std::filesystem::path outputFolder;  // empty: standard output (only for the single input "-")
  ImagePolicy images;
  bool inPlace = false;  // an output may replace its own input
};

// Converts each CSS file into the output folder, in the form `options.to`.
ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const ConvertOptions& options);

}  // namespace quillmark::tool
