#include <map>
#include <new>

#include "Commands.h"
#include "Drawing.h"
#include "InputWalk.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

ExitCode renderFile(const InputFile& file, const fs::path& target, const DrawOptions& options,
                    const Drawing& drawing) {
  const Input input{file.path, false, file.root};
  LoadedSymbol loaded = loadSymbol(input, options.images);
  if (!loaded.symbol) {
    reportFailure(file.path, "cannot be read: " + loaded.readFailure);
    return kFailure;
  }
  reportDiagnostics(file.path, loaded.diagnostics);
  ExitCode result = loaded.hasErrors ? kInputErrors : kClean;
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (error) {
    reportFailure(target.parent_path(), "cannot be created: " + error.message());
    return kFailure;
  }
  std::vector<LAImageCopy> copies;
  std::string svg;
  {
    // Image copies leave no temporary file behind only when they are not stopped half-way.
    SignalsHeld held;
    // Images go to an images folder beside each drawing, which refers to them there.
    svg = LASvgSymbolWriter::symbolText(*loaded.symbol, target.parent_path().c_str(),
                                        drawing.svgOptions(false), &copies);
  }
  loaded.symbol.reset();
  result = worse(result, reportImageCopies(target, copies));
  std::string failure = writeFileAtomically(target, svg);
  if (!failure.empty()) {
    reportFailure(target, "cannot be written: " + failure);
    return kFailure;
  }
  return result;
}

}  // namespace

ExitCode renderFiles(const std::vector<fs::path>& arguments, const DrawOptions& options) {
  std::error_code error;
  fs::create_directories(options.output, error);
  if (error) {
    reportFailure(options.output, "cannot be created: " + error.message());
    return kFailure;
  }
  Drawing drawing;
  ExitCode result = drawing.prepare(options);
  const InputList inputs = collectInputs(arguments, kSymbolInputs);
  result = worse(result, reportInputProblems(inputs));
  // Two inputs that would write one drawing: the first keeps it, the others are refused.
  std::map<fs::path, fs::path> written;
  for (const InputFile& input : inputs.files) {
    const fs::path target = options.output / input.relative.parent_path() / outputNameOf(input.relative, ".svg");
    auto [earlier, isNew] = written.emplace(target.lexically_normal(), input.path);
    if (!isNew) {
      reportFailure(input.path, "not rendered: " + earlier->second.string() + " is also written to " + target.string());
      result = worse(result, kFailure);
      continue;
    }
    if (isSameFile(input.path, target)) {
      reportFailure(input.path, "not rendered: the output " + target.string() + " is the input itself");
      result = worse(result, kFailure);
      continue;
    }
    try {
      result = worse(result, renderFile(input, target, options, drawing));
    } catch (const std::bad_alloc&) {
      reportFailure(input.path, "not rendered: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
