#pragma once
// A CSS file read into a data-model symbol named after the file.
#include <filesystem>
#include <memory>
#include <string>

#include "Inputs.h"
#include "LACssDiagnostics.h"
#include "LACssSymbolBuilder.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {

// The name a symbol read from the input gets: the file's name without its extension; "stdin".
std::string symbolNameOf(const InputFile& input);

// Reads the input from `file` (opened through the door with openInput), with images looked up and
// allowed as `images` says.
std::unique_ptr<LACssSymbolBuilder> readSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images);

// For the commands that draw it.
struct LoadedSymbol {
  std::unique_ptr<LDSymbol> symbol;  // null when the file could not be read
  std::string readFailure;           // why, then
  LACssDiagnostics diagnostics;
  bool hasErrors = false;  // errors or warnings (such as an image that is not shown)
};

LoadedSymbol loadSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images);

}  // namespace quillmark::tool
