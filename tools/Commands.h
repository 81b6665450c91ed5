#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "BatchRun.h"
#include "Inputs.h"
#include "ToolOutput.h"

namespace quillmark::tool {

// Lists every record of each CSS file ("-": standard input; folders walked) on standard output.
ExitCode dumpFiles(const std::vector<std::filesystem::path>& files, const BatchOptions& batch);

class CreatedFolders;

struct ConvertOptions {
  std::string to;                      // the output form: "css"
  std::filesystem::path outputFolder;  // empty: standard output (only for the single input "-")
  ImagePolicy images;
  bool inPlace = false;  // an output may replace its own input
  BatchOptions batch;
  CreatedFolders* createdFolders = nullptr;  // set by convertFiles for its run
};

// Converts each CSS file into the output folder, in the form `options.to`; the layout of a folder
// given is mirrored there.
ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const ConvertOptions& options);

struct CheckOptions {
  ImagePolicy images;
  bool json = false;  // one JSON document on standard output instead of lines on standard error
  BatchOptions batch;
};

// Reads each CSS file as convert does, writes nothing, and reports every problem with its code.
ExitCode checkFiles(const std::vector<std::filesystem::path>& files, const CheckOptions& options);

}  // namespace quillmark::tool
