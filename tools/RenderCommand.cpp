#include <map>
#include <new>

#include "Commands.h"
#include "Drawing.h"
#include "InputWalk.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "StandardStreams.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

// Where one drawing goes: its folder below the output folder, its name there, its path for messages.
struct Target {
  fs::path folder;
  std::string name;
  fs::path shown;
};

ExitCode renderFile(const InputFile& input, const Target& target, OutputFolders& folders, const DrawOptions& options,
                    const Drawing& drawing) {
  // The input is opened once: what is compared with the drawing is what is read.
  LBInputFile file = openInput(input);
  const LBOutputFolder existing = folders.get(target.folder, false);
  const auto there = existing.isOpen() ? existing.entry(target.name) : std::nullopt;
  if (file.isOpen() && there && there->identity == file.identity()) {
    reportFailure(input.path, "not rendered: the output " + shownName(target.shown) + " is the input itself");
    return kFailure;
  }
  LoadedSymbol loaded = loadSymbol(input, std::move(file), options.images);
  if (!loaded.symbol) {
    reportFailure(input.path, "cannot be read: " + loaded.readFailure);
    return kFailure;
  }
  reportDiagnostics(input.path, loaded.diagnostics);
  ExitCode result = loaded.hasErrors ? kInputErrors : kClean;
  const LBOutputFolder folder = folders.get(target.folder, true);
  if (!folder.isOpen()) {
    reportFailure(folder.failedPath(), "cannot be created: " + folder.failure());
    return kFailure;
  }
  std::vector<LAImageCopy> copies;
  std::string svg;
  {
    // Image copies leave no temporary file behind only when they are not stopped half-way.
    SignalsHeld held;
    // Images go to an images folder beside each drawing, which refers to them there, read only from
    // where the symbol may take them.
    const LAImageCopier images = options.images.copierFor(folder, input);
    LASvgSymbolWriter::Options svgOptions = drawing.svgOptions(false);
    svgOptions.images = &images;
    svg = LASvgSymbolWriter::symbolText(*loaded.symbol, "", svgOptions, &copies);
  }
  loaded.symbol.reset();
  result = worse(result, reportImageCopies(target.shown, copies));
  std::string failure = writeFileAtomically({&folders, target.folder}, target.name, svg, target.shown);
  if (!failure.empty()) {
    reportFailure(target.shown, "cannot be written: " + failure);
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
  Drawing drawing;
  ExitCode result = drawing.prepare(options);
  // An output folder inside an input folder is not read back.
  const InputList inputs = collectInputs(arguments, kSymbolInputs, root.identity());
  OutputFolders folders(std::move(root));
  result = worse(result, reportInputProblems(inputs));
  // Two inputs that would write one drawing: the first keeps it, the others are refused.
  std::map<fs::path, fs::path> written;
  for (const InputFile& input : inputs.files) {
    stopIfSignalled();
    Target target{input.relative.parent_path(), outputNameOf(input.relative, ".svg"), {}};
    target.shown = options.output / target.folder / target.name;
    auto [earlier, isNew] = written.emplace(target.shown.lexically_normal(), input.path);
    if (!isNew) {
      reportFailure(input.path, "not rendered: " + shownName(earlier->second) + " is also written to " +
                                    shownName(target.shown));
      result = worse(result, kFailure);
      continue;
    }
    try {
      result = worse(result, renderFile(input, target, folders, options, drawing));
    } catch (const std::bad_alloc&) {
      reportFailure(input.path, "not rendered: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
