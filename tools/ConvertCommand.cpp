#include <map>
#include <memory>
#include <optional>
#include <string_view>

#include "Commands.h"
#include "Interrupts.h"
#include "StandardStreams.h"
#include "SymbolInput.h"
#include "LACSMSymbolWriter.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDGraphics.h"
#include "dovrin/LDPinShape.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

// The text of a symbol in one form, its images copied with `images`; `notice` receives what the
// user should know of the result.
using FormText = std::string (*)(LDSymbol& symbol, const LAImageCopier& images, std::vector<LAImageCopy>* copies,
                                 std::string& notice);

std::string cssText(LDSymbol& symbol, const LAImageCopier& images, std::vector<LAImageCopy>* copies, std::string&) {
  return LAVellumSymbolWriter::symbolText(symbol, images, copies);
}

// A symbol that uses what CSM does not support is still written; the user learns what made it so.
std::string csmText(LDSymbol& symbol, const LAImageCopier& images, std::vector<LAImageCopy>* copies,
                    std::string& notice) {
  std::string loss;
  std::string text = LACSMSymbolWriter::symbolText(symbol, images, copies, &loss);
  if (!loss.empty()) notice = "not CSM-complete: " + loss;
  return text;
}

// One output form: the extension of its files, how a symbol becomes their text, and the kinds of
// input a folder is walked for (templates become symbols for CSM only).
struct OutputForm {
  const char* name;
  const char* extension;
  FormText text;
  std::span<const InputKind> inputs;
};

constexpr OutputForm kForms[] = {
    {"css", ".css", &cssText, kSymbolInputs},
    {"csm", ".csm", &csmText, kSymbolAndTemplateInputs},
};

const OutputForm* formNamed(const std::string& name) {
  for (const OutputForm& form : kForms) {
    if (name == form.name) return &form;
  }
  return nullptr;
}

// One input and where it goes; an input that is refused carries the reason instead.
struct Task {
  InputFile input;
  fs::path folder;    // the output's folder, below the output folder
  std::string name;   // the output's name in it; empty: standard output
  fs::path target;    // the output's path, for messages
  std::string refusal;
};

// Asked of the children's classes, so that the builder's compact symbol makes no object for it.
bool hasImages(const LDSymbol& symbol) {
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (symbol.isChildKindOf(i, "LDBitmap")) return true;
  }
  return false;
}

// The folders from the output folder down to `folder` (both included), whose entries a new output
// in `folder` may have changed.
void addFoldersToSync(OutputFolders& folders, const fs::path& folder, std::vector<OutputPlace>& sync) {
  fs::path prefix;
  sync.push_back({&folders, prefix});
  for (const fs::path& component : folder) sync.push_back({&folders, prefix /= component});
}

// The symbol of a CSS file; null when it cannot be read, which the report then says.
std::unique_ptr<LDSymbol> cssSymbol(const InputFile& input, LBInputFile file, const ConvertOptions& options,
                                    FileReport& report) {
  const std::unique_ptr<LACssSymbolBuilder> builder = readSymbol(input, std::move(file), options.images);
  if (!builder->getReadFailure().isEmpty()) {
    report.failure(input.path, std::string("cannot be read: ") + builder->getReadFailure().str());
    ++report.problems[LACssProblemCode(LACssProblem::Unreadable)];
    report.exitCode = kFailure;
    return nullptr;
  }
  report.rows = builder->getRowCount();
  report.diagnostics(input.path, builder->getDiagnostics());
  report.exitCode = builder->hasErrors || !builder->getDiagnostics().list().empty() ? kInputErrors : kClean;
  return std::unique_ptr<LDSymbol>(builder->takeSymbol());
}

// Pin-shape and custom-shape templates, by their extension in any letter case.
bool isTemplate(const InputFile& input) {
  std::string extension = input.path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return !input.isStandardInput() && (extension == ".pso" || extension == ".cso");
}

// A template becomes a symbol that holds its pin shape as a custom shape, outlined by the shape's
// original bounding box. Null when the template cannot be read or is not XML.
std::unique_ptr<LDSymbol> templateSymbol(const InputFile& input, LBInputFile file, const OutputForm& form,
                                         FileReport& report) {
  if (std::string_view(form.name) != "csm") {
    report.failure(input.path,
                   std::string("not converted: a template converts to csm only, not to ") + form.name);
    report.exitCode = kFailure;
    return nullptr;
  }
  auto symbol = std::make_unique<LDSymbol>(symbolNameOf(input).c_str());
  auto* shape = new LDPinShape("");
  symbol->addChild(shape);  // the symbol owns the shape from here
  report.exitCode = readTemplate(input, std::move(file), *shape, false, report);
  if (report.exitCode == kFailure) return nullptr;
  const LDRectangle& box = shape->getOriginalBoundingBox();
  symbol->getSymbolBody()->setOutlineRect(box.x1, box.y1, box.x2, box.y2);
  return symbol;
}

// Whether the output of `task` already exists as the very file that is its input.
bool replacesItsInput(const Task& task, const LBInputFile& file, OutputFolders& folders) {
  if (task.name.empty() || !file.isOpen()) return false;
  const LBOutputFolder folder = folders.get(task.folder, false);
  const auto existing = folder.isOpen() ? folder.entry(task.name) : std::nullopt;
  return existing && existing->identity == file.identity();
}

void convertTask(const Task& task, FileWork& work, const OutputForm& form, const ConvertOptions& options,
                 OutputFolders* folders) {
  FileReport& report = work.report;
  const InputFile& input = task.input;
  if (!task.refusal.empty()) {
    report.failure(input.path, task.refusal);
    report.exitCode = kFailure;
    return;
  }
  // The input is opened once, here: what is compared with the output is what is read.
  LBInputFile file = openInput(input);
  if (!options.inPlace && folders != nullptr && replacesItsInput(task, file, *folders)) {
    report.failure(input.path, "not converted: the output " + shownName(task.target) +
                                   " is the input itself; give --in-place to replace it");
    report.exitCode = kFailure;
    return;
  }
  std::unique_ptr<LDSymbol> symbol = isTemplate(input) ? templateSymbol(input, std::move(file), form, report)
                                                       : cssSymbol(input, std::move(file), options, report);
  if (symbol == nullptr) return;
  const LBOutputFolder folder =
      folders == nullptr ? LBOutputFolder::open(".", false) : folders->get(task.folder, true);
  if (!folder.isOpen()) {
    report.failure(folder.failedPath(), "cannot be created: " + folder.failure());
    report.exitCode = kFailure;
    return;
  }
  // Images go into a folder that other inputs may share: the first image of a name wins, so they
  // are copied in input order.
  const bool images = hasImages(*symbol);
  if (images) {
    work.awaitTurn();
  } else {
    work.passTurn();
  }
  std::vector<LAImageCopy> copies;
  std::string text;
  std::string notice;
  {
    // Image copies leave no temporary file behind only when they are not stopped half-way.
    SignalsHeld held;
    text = form.text(*symbol, options.images.copierFor(folder, input), &copies, notice);
  }
  work.passTurn();
  symbol.reset();
  if (!notice.empty()) report.note(input.path, notice);
  const fs::path shown = task.name.empty() ? fs::path("-") : task.target;
  report.exitCode = worse(report.exitCode, reportImageCopies(report, shown, copies));
  if (task.name.empty()) {
    // Checked when the run ends: a failure is told there.
    writeOut(text);
    return;
  }
  // The output gets its name once its data is synced, together with the outputs around it.
  auto prepared =
      std::make_unique<PreparedFile>(PreparedFile::write({folders, task.folder}, task.name, text, task.target));
  if (!prepared->failure().empty()) {
    report.failure(shown, "cannot be written: " + prepared->failure());
    report.exitCode = kFailure;
    return;
  }
  report.pending = std::move(prepared);
  addFoldersToSync(*folders, task.folder, report.syncFolders);
  if (images) report.syncFolders.push_back({folders, task.folder / "images"});
}

// Where each input goes, and which inputs are refused: standard input without -o, two inputs of
// one output (the first keeps it). An output that is its own input is refused by its job.
std::vector<Task> planTasks(const InputList& inputs, const OutputForm& form, const ConvertOptions& options) {
  std::vector<Task> tasks;
  std::map<fs::path, fs::path> written;
  for (const InputFile& file : inputs.files) {
    Task& task = tasks.emplace_back(Task{file, {}, {}, {}, {}});
    if (options.outputFolder.empty()) continue;
    if (file.isStandardInput()) {
      task.refusal = "not converted: standard input is converted to standard output only, without -o";
      continue;
    }
    task.folder = file.relative.parent_path();
    task.name = outputNameOf(file.relative, form.extension);
    task.target = options.outputFolder / task.folder / task.name;
    auto [earlier, isNew] = written.emplace(task.target.lexically_normal(), file.path);
    if (!isNew) {
      task.refusal = "not converted: " + shownName(earlier->second) + " is also written to " + shownName(task.target);
    }
  }
  return tasks;
}

}  // namespace

ExitCode convertFiles(const std::vector<fs::path>& files, const ConvertOptions& options) {
  const OutputForm* form = formNamed(options.to);
  if (form == nullptr) {
    reportUsageError("convert: unknown output form " + options.to);
    return kFailure;
  }
  const bool toStandardOutput = options.outputFolder.empty();
  if (toStandardOutput && !(files.size() == 1 && files[0] == "-")) {
    reportUsageError("convert: --output is required unless the only input is - (standard input)");
    return kFailure;
  }
  std::optional<OutputFolders> folders;
  std::optional<LBFileIdentity> outputIdentity;
  if (!toStandardOutput) {
    LBOutputFolder root = LBOutputFolder::open(options.outputFolder.c_str(), true);
    if (!root.isOpen()) {
      reportFailure(options.outputFolder, "cannot be created: " + root.failure());
      return kFailure;
    }
    outputIdentity = root.identity();
    folders.emplace(std::move(root));
  }
  // An output folder inside an input folder is not read back.
  const InputList inputs = collectInputs(files, form->inputs, outputIdentity);
  ExitCode result = reportInputProblems(inputs);
  const std::vector<Task> tasks = planTasks(inputs, *form, options);
  BatchOptions batch = options.batch;
  if (toStandardOutput) batch.jobs = 1;
  OutputFolders* shared = folders ? &*folders : nullptr;
  return worse(result, runBatch(inputs, batch, [&](const InputFile&, FileWork& work) {
                 convertTask(tasks[work.index], work, *form, options, shared);
               }));
}

}  // namespace quillmark::tool
