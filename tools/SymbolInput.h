#pragma once
// A CSS file read into a data-model symbol named after the file, for the commands that draw it.
#include <filesystem>
#include <memory>
#include <string>

#include "Inputs.h"
#include "LACssDiagnostics.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {

struct LoadedSymbol {
  std::unique_ptr<LDSymbol> symbol;  // null when the file could not be read
  std::string readFailure;           // why, then
  LACssDiagnostics diagnostics;
  bool hasErrors = false;  // errors or warnings (such as an image that is not shown)
};

// Images are looked up, and allowed, as `images` says for the input.
LoadedSymbol loadSymbol(const Input& input, const ImagePolicy& images);

}  // namespace quillmark::tool
