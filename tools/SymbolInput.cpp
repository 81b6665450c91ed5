#include "SymbolInput.h"

namespace quillmark::tool {

std::string symbolNameOf(const InputFile& input) {
  return input.isStandardInput() ? "stdin" : input.path.stem().string();
}

std::unique_ptr<LACssSymbolBuilder> readSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images) {
  LBString path(input.path.c_str());
  auto builder = std::make_unique<LACssSymbolBuilder>(&path, symbolNameOf(input).c_str());
  builder->setInputFile(std::move(file));
  images.applyTo(*builder, input);
  LBStatus status;
  builder->parse(&status);
  return builder;
}

LoadedSymbol loadSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images) {
  const std::unique_ptr<LACssSymbolBuilder> builder = readSymbol(input, std::move(file), images);
  LoadedSymbol loaded;
  if (!builder->getReadFailure().isEmpty()) {
    loaded.readFailure = builder->getReadFailure().str();
    return loaded;
  }
  loaded.diagnostics = builder->getDiagnostics();
  loaded.hasErrors = builder->hasErrors || !builder->getDiagnostics().list().empty();
  loaded.symbol.reset(builder->takeSymbol());
  return loaded;
}

}  // namespace quillmark::tool
