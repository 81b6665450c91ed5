#pragma once
// A CSS file read into a data-model symbol named after the file, for the commands that draw it.
#include <filesystem>
#include <memory>
#include <string>

#include "LACssDiagnostics.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {

struct LoadedSymbol {
  std::unique_ptr<LDSymbol> symbol;  // null when the file could not be read
  std::string readFailure;           // why, then
  LACssDiagnostics diagnostics;
  bool hasErrors = false;
};

// Images named in the file are looked up beside it.
LoadedSymbol loadSymbol(const std::filesystem::path& file);

}  // namespace quillmark::tool
