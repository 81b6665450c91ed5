#include <map>
#include <new>

#include "Commands.h"
#include "InputWalk.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "StandardStreams.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

// Where one drawing goes: its folder below the output folder, its name there, its path for messages.
struct Drawing {
  fs::path folder;
  std::string name;
  fs::path target;
};

ExitCode renderFile(const InputFile& input, const Drawing& drawing, OutputFolders& folders,
                    const DrawOptions& options) {
  // The input is opened once: what is compared with the drawing is what is read.
  LBInputFile file = openInput(input);
  const LBOutputFolder existing = folders.get(drawing.folder, false);
  const auto there = existing.isOpen() ? existing.entry(drawing.name) : std::nullopt;
  if (file.isOpen() && there && there->identity == file.identity()) {
    reportFailure(input.path, "not rendered: the output " + shownName(drawing.target) + " is the input itself");
    return kFailure;
  }
  LoadedSymbol loaded = loadSymbol(input, std::move(file), options.images);
  if (!loaded.symbol) {
    reportFailure(input.path, "cannot be read: " + loaded.readFailure);
    return kFailure;
  }
  reportDiagnostics(input.path, loaded.diagnostics);
  ExitCode result = loaded.hasErrors ? kInputErrors : kClean;
  const LBOutputFolder folder = folders.get(drawing.folder, true);
  if (!folder.isOpen()) {
    reportFailure(folder.failedPath(), "cannot be created: " + folder.failure());
    return kFailure;
  }
  std::vector<LAImageCopy> copies;
  std::string svg;
  {
    // Image copies leave no temporary file behind only when they are not stopped half-way.
    SignalsHeld held;
    // Images go to an images folder beside each drawing, which refers to them there.
    svg = LASvgSymbolWriter::symbolText(*loaded.symbol, options.images.copierFor(folder, input), &copies,
                                        options.pinLength);
  }
  loaded.symbol.reset();
  result = worse(result, reportImageCopies(drawing.target, copies));
  std::string failure = writeFileAtomically({&folders, drawing.folder}, drawing.name, svg, drawing.target);
  if (!failure.empty()) {
    reportFailure(drawing.target, "cannot be written: " + failure);
    return kFailure;
  }
  return result;
}

}  // namespace

ExitCode renderFiles(const std::vector<fs::path>& arguments, const DrawOptions& options) {
  LBOutputFolder root = LBOutputFolder::open(options.output.c_str(), true);
  if (!root.isOpen()) {
    reportFailure(options.output, "cannot be created: " + root.failure());
    return kFailure;
  }
  // An output folder inside an input folder is not read back.
  const InputList inputs = collectInputs(arguments, kSymbolInputs, root.identity());
  OutputFolders folders(std::move(root));
  ExitCode result = reportInputProblems(inputs);
  // Two inputs that would write one drawing: the first keeps it, the others are refused.
  std::map<fs::path, fs::path> written;
  for (const InputFile& input : inputs.files) {
    stopIfSignalled();
    Drawing drawing{input.relative.parent_path(), outputNameOf(input.relative, ".svg"), {}};
    drawing.target = options.output / drawing.folder / drawing.name;
    auto [earlier, isNew] = written.emplace(drawing.target.lexically_normal(), input.path);
    if (!isNew) {
      reportFailure(input.path, "not rendered: " + shownName(earlier->second) + " is also written to " +
                                    shownName(drawing.target));
      result = worse(result, kFailure);
      continue;
    }
    try {
      result = worse(result, renderFile(input, drawing, folders, options));
    } catch (const std::bad_alloc&) {
      reportFailure(input.path, "not rendered: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
