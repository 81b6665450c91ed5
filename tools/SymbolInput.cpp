#include "SymbolInput.h"

#include "LACssSymbolBuilder.h"
#include "dovrin/LDGraphics.h"

namespace quillmark::tool {

std::string symbolNameOf(const InputFile& input) {
  return input.isStandardInput() ? "stdin" : input.path.stem().string();
}

LoadedSymbol loadSymbol(const InputFile& input, LBInputFile file, const ImagePolicy& images) {
  LBString path(input.path.c_str());
  const auto made = std::make_unique<LACssSymbolBuilder>(&path, symbolNameOf(input).c_str());
  LACssSymbolBuilder& builder = *made;
  builder.setInputFile(std::move(file));
  images.applyTo(builder, input);
  LBStatus status;
  builder.parse(&status);
  LoadedSymbol loaded;
  if (!builder.getReadFailure().isEmpty()) {
    loaded.readFailure = builder.getReadFailure().str();
    return loaded;
  }
  loaded.rows = builder.getRowCount();
  loaded.diagnostics = builder.getDiagnostics();
  loaded.symbol.reset(builder.takeSymbol());
  return loaded;
}

// Asked of the children's classes, so that the builder's compact symbol makes no object for it.
bool hasImages(const LDSymbol& symbol) {
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (symbol.isChildKindOf(i, "LDBitmap")) return true;
  }
  return false;
}

void tellLoad(FileReport& report, const InputFile& input, const LoadedSymbol& loaded) {
  if (!loaded.symbol) {
    report.problem(input.path, LACssProblem::Unreadable, "cannot be read: " + loaded.readFailure);
    return;
  }
  report.rowsRead(loaded.rows);
  report.problems(input.path, loaded.diagnostics);
}

}  // namespace quillmark::tool
