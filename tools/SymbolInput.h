#pragma once
// A CSS file read into a data-model symbol named after the file, as every command reads one.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "FileReport.h"
#include "Inputs.h"
#include "LACssDiagnostics.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {

// The name a symbol read from the input gets: the file's name without its extension; "stdin".
std::string symbolNameOf(const InputFile& input);

struct LoadedSymbol {
  std::unique_ptr<LDSymbol> symbol;  // null when the file could not be read
  std::string readFailure;           // why, then
  LACssDiagnostics diagnostics;
  std::int64_t rows = 0;
};

// Reads the input from `file` (opened through the door with openInput), with images looked up and
// allowed as `images` says.
LoadedSymbol loadSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images);
// Whether the symbol shows images, which a writer copies into a folder that other inputs share.
bool hasImages(const LDSymbol& symbol);

// Tells what the read found: its rows and problems, or that the file cannot be read.
void tellLoad(FileReport& report, const InputFile& input, const LoadedSymbol& loaded);

}  // namespace quillmark::tool
