#include "SymbolInput.h"

#include "LACssSymbolBuilder.h"

namespace quillmark::tool {

LoadedSymbol loadSymbol(const std::filesystem::path& file) {
  LBString path(file.c_str());
  const std::string name = file.stem().string();
  LACssSymbolBuilder builder(&path, name.c_str());
  builder.setImageSearchFolder(file.has_parent_path() ? file.parent_path().c_str() : ".");
  LBStatus status;
  builder.parse(&status);
  LoadedSymbol loaded;
  if (!builder.getReadFailure().isEmpty()) {
    loaded.readFailure = builder.getReadFailure().str();
    return loaded;
  }
  loaded.diagnostics = builder.getDiagnostics();
  loaded.hasErrors = builder.hasErrors;
  loaded.symbol.reset(builder.takeSymbol());
  return loaded;
}

}  // namespace quillmark::tool
