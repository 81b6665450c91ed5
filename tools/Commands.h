#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace quillmark::tool {

// Lists every record of each CSS file on standard output.
ExitCode dumpFiles(const std::vector<std::filesystem::path>& files);

// Reads each pin-shape or custom-shape template into a pin shape and lists what it holds.
ExitCode showShapes(const std::vector<std::filesystem::path>& files);

// Converts each CSS file into `outputFolder`, in the format `to` ("css").
ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const std::string& to,
                      const std::filesystem::path& outputFolder);

}  // namespace quillmark::tool
