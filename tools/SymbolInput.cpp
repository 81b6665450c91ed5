#include "SymbolInput.h"

#include "LACssSymbolBuilder.h"

namespace quillmark::tool {

LoadedSymbol loadSymbol(const Input& input, const ImagePolicy& images) {
  LBString path(input.readPath().c_str());
  const std::string name = input.path.stem().string();
  LACssSymbolBuilder builder(&path, name.c_str());
  images.applyTo(builder, input);
  LBStatus status;
  builder.parse(&status);
  LoadedSymbol loaded;
  if (!builder.getReadFailure().isEmpty()) {
    loaded.readFailure = builder.getReadFailure().str();
    return loaded;
  }
  loaded.diagnostics = builder.getDiagnostics();
  loaded.hasErrors = builder.hasErrors || !builder.getDiagnostics().list().empty();
  loaded.symbol.reset(builder.takeSymbol());
  return loaded;
}

}  // namespace quillmark::tool
