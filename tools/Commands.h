#pragma once
#include <filesystem>
#include <string>
#include <vector>

#include "ToolOutput.h"

namespace quillmark::tool {

// Lists every record of each CSS file on standard output.
ExitCode dumpFiles(const std::vector<std::filesystem::path>& files);

// Converts each CSS file into `outputFolder`, in the format `to` ("css").
ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const std::string& to,
                      const std::filesystem::path& outputFolder);

// Draws each CSS file, and every CSS file in each folder, as OUTDIR/<path>.svg, folders mirrored;
// pins without a length of their own are drawn `pinLength` long.
ExitCode renderFiles(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputFolder,
                     int pinLength);

// Writes one self-contained HTML page with a card per symbol of the inputs: drawing, counts and
// the file's problems.
ExitCode writeReport(const std::vector<std::filesystem::path>& inputs, const std::filesystem::path& outputFile,
                     int pinLength);

}  // namespace quillmark::tool
