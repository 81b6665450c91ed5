#include <new>
#include <string>

#include "Commands.h"
#include "Drawing.h"
#include "InputWalk.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "ReportPage.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

int countPorts(const LDSymbol& symbol) {
  int ports = 0;
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (symbol.isChildKindOf(i, "LDPort")) ++ports;
  }
  return ports;
}

// A symbol's card: its name, its counts and its problems as `check` tells them (severity,
// message with its details, code). The drawing goes to `drawings`, whose entry `drawingIndex` it is;
// its images are read with `images`.
std::string card(const InputFile& input, const LoadedSymbol& loaded, const Drawing& drawing,
                 const LAImageCopier& images, std::string& drawings, int& drawingIndex) {
  fs::path name = input.relative;
  name.replace_extension();
  ReportCard card;
  card.name = name.string();
  if (!loaded.symbol) {
    card.problems.push_back(
        {0, true, "cannot be read: " + loaded.readFailure, LACssProblemCode(LACssProblem::Unreadable)});
  }
  for (const LACssDiagnostic& diagnostic : loaded.diagnostics.list()) {
    card.problems.push_back({diagnostic.line,
                             LACssProblemSeverity(diagnostic.problem) == LACssSeverity::Error,
                             LACssDiagnosticText(diagnostic), LACssProblemCode(diagnostic.problem)});
  }
  if (loaded.symbol) {
    // Images were allowed or refused by the builder; what it let through is embedded, read again
    // only from where the symbol may take them.
    LASvgSymbolWriter::Options options = drawing.svgOptions(true);
    options.images = &images;
    appendReportDrawing(drawings, LASvgSymbolWriter::symbolText(*loaded.symbol, "", options), drawingIndex == 0);
    card.drawing = drawingIndex++;
    card.read = true;
    card.pins = countPorts(*loaded.symbol);
    card.properties = loaded.symbol->getPropertyList()->getSize();
  }
  return reportCardHtml(card);
}

}  // namespace

ExitCode writeReport(const std::vector<fs::path>& arguments, const DrawOptions& options) {
  const fs::path& outputFile = options.output;
  const fs::path outputFolder = outputFile.has_parent_path() ? outputFile.parent_path() : fs::path(".");
  LBOutputFolder root = LBOutputFolder::open(outputFolder.c_str(), true);
  if (!root.isOpen()) {
    reportFailure(outputFolder, "cannot be created: " + root.failure());
    return kFailure;
  }
  OutputFolders folders(std::move(root));
  Drawing drawing;
  ExitCode result = drawing.prepare(options);
  const InputList inputs = collectInputs(arguments, kSymbolInputs);
  result = worse(result, reportInputProblems(inputs));
  std::string title = "Quillmark report";
  // The folder's own name: the page may be passed on, the path it was made from need not be.
  if (arguments.size() == 1) {
    fs::path shown = arguments.front().lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();
    title += ": " + shown.filename().string();
  }
  std::string page = reportPageStart(title);
  std::string drawings;
  int drawingCount = 0;
  for (const InputFile& input : inputs.files) {
    stopIfSignalled();
    LoadedSymbol loaded;
    try {
      loaded = loadSymbol(input, openInput(input), options.images);
      if (!loaded.symbol) {
        reportFailure(input.path, "cannot be read: " + loaded.readFailure);
        result = worse(result, kFailure);
      } else {
        reportDiagnostics(input.path, loaded.diagnostics);
        if (loaded.hasErrors) result = worse(result, kInputErrors);
      }
      page += card(input, loaded, drawing, options.images.copierFor(folders.root(), input), drawings, drawingCount);
    } catch (const std::bad_alloc&) {
      reportFailure(input.path, "not in the report: not enough memory");
      result = worse(result, kFailure);
    }
  }
  page += reportPageEnd(drawings);
  const std::string failure = writeFileAtomically({&folders, ""}, outputFile.filename().string(), page, outputFile);
  if (!failure.empty()) {
    reportFailure(outputFile, "cannot be written: " + failure);
    return kFailure;
  }
  return result;
}

}  // namespace quillmark::tool
