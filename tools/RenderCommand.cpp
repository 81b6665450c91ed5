#include <map>

#include "Commands.h"
#include "InputWalk.h"
#include "LASvgSymbolWriter.h"
#include "SymbolInput.h"

namespace quillmark::tool {

namespace {

namespace fs = std::filesystem;

ExitCode renderFile(const InputFile& input, const fs::path& target, int pinLength) {
  LoadedSymbol loaded = loadSymbol(input.path);
  if (!loaded.symbol) {
    reportFailure(input.path, "cannot be read: " + loaded.readFailure);
    return kFailure;
  }
  reportDiagnostics(input.path, loaded.diagnostics);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    reportFailure(target.parent_path(), "cannot be created: " + error.message());
    return kFailure;
  }
  // Images go to an images folder beside each drawing, which refers to them there.
  const std::string svg = LASvgSymbolWriter::symbolText(*loaded.symbol, target.parent_path().c_str(), pinLength,
                                                        false, input.root.c_str());
  std::string failure = writeFileAtomically(target, svg);
  if (!failure.empty()) {
    reportFailure(target, "cannot be written: " + failure);
    return kFailure;
  }
  return loaded.hasErrors ? kInputErrors : kClean;
}

}  // namespace

ExitCode renderFiles(const std::vector<fs::path>& arguments, const fs::path& outputFolder, int pinLength) {
  std::error_code error;
  fs::create_directories(outputFolder, error);
  if (error) {
    reportFailure(outputFolder, "cannot be created: " + error.message());
    return kFailure;
  }
  const InputList inputs = collectInputs(arguments);
  ExitCode result = reportInputProblems(inputs);
  // Two inputs that would write one drawing: the first keeps it, the others are refused.
  std::map<fs::path, fs::path> written;
  for (const InputFile& input : inputs.files) {
    fs::path target = outputFolder / input.relative;
    target.replace_extension(".svg");
    auto [earlier, isNew] = written.emplace(target.lexically_normal(), input.path);
    if (!isNew) {
      reportFailure(input.path, "not rendered: " + earlier->second.string() + " is also written to " + target.string());
      result = worse(result, kFailure);
      continue;
    }
    result = worse(result, renderFile(input, target, pinLength));
  }
  return result;
}

}  // namespace quillmark::tool
