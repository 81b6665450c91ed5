#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>

#include "Commands.h"
#include "Interrupts.h"
#include "LACSMSymbolWriter.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDGraphics.h"
#include "dovrin/LDPinShape.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

// The text of a symbol in one form; `notice` receives what the user should know of the result.
using FormText = std::string (*)(LDSymbol& symbol, const char* folder, std::vector<LAImageCopy>* copies,
                                 std::string& notice);

std::string cssText(LDSymbol& symbol, const char* folder, std::vector<LAImageCopy>* copies, std::string&) {
  return LAVellumSymbolWriter::symbolText(symbol, folder, copies);
}

// A symbol that uses what CSM does not support is still written; the user learns what made it so.
std::string csmText(LDSymbol& symbol, const char* folder, std::vector<LAImageCopy>* copies,
                    std::string& notice) {
  std::string loss;
  std::string text = LACSMSymbolWriter::symbolText(symbol, folder, copies, &loss);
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
  fs::path target;  // empty: standard output
  std::string refusal;
};

}  // namespace

// The output folders made so far: each is made once, not looked up again for every output.
class CreatedFolders {
 public:
  void create(const fs::path& folder, std::error_code& error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (made_.count(folder) != 0) return;
    }
    fs::create_directories(folder, error);
    if (error) return;
    std::lock_guard<std::mutex> lock(mutex_);
    made_.insert(folder);
  }

 private:
  std::mutex mutex_;
  std::set<fs::path> made_;
};

namespace {

// Asked of the children's classes, so that the builder's compact symbol makes no object for it.
bool hasImages(const LDSymbol& symbol) {
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (symbol.isChildKindOf(i, "LDBitmap")) return true;
  }
  return false;
}

// The folders between the output folder and `folder` (both included), whose entries a new output
// in `folder` may have changed.
void addFoldersToSync(const fs::path& outputFolder, fs::path folder, std::vector<fs::path>& folders) {
  for (int depth = 0; depth < 4096; ++depth) {
    folders.push_back(folder);
    if (folder == outputFolder || !folder.has_parent_path() || folder.parent_path() == folder) break;
    folder = folder.parent_path();
  }
}

// The symbol of a CSS file; null when it cannot be read, which the report then says.
std::unique_ptr<LDSymbol> cssSymbol(const Input& input, const std::string& name,
                                    const ConvertOptions& options, FileReport& report) {
  LBString path(input.readPath().c_str());
  LACssSymbolBuilder builder(&path, name.c_str());
  options.images.applyTo(builder, input);
  LBStatus status;
  builder.parse(&status);
  if (!builder.getReadFailure().isEmpty()) {
    report.failure(input.path, std::string("cannot be read: ") + builder.getReadFailure().str());
    ++report.problems[LACssProblemCode(LACssProblem::Unreadable)];
    report.exitCode = kFailure;
    return nullptr;
  }
  report.rows = builder.getRowCount();
  report.diagnostics(input.path, builder.getDiagnostics());
  report.exitCode = builder.hasErrors || !builder.getDiagnostics().list().empty() ? kInputErrors : kClean;
  return std::unique_ptr<LDSymbol>(builder.takeSymbol());
}

// Pin-shape and custom-shape templates, by their extension in any letter case.
bool isTemplate(const Input& input) {
  std::string extension = input.path.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return !input.standardInput && (extension == ".pso" || extension == ".cso");
}

// A template becomes a symbol that holds its pin shape as a custom shape, outlined by the shape's
// original bounding box. Null when the template cannot be read or is not XML.
std::unique_ptr<LDSymbol> templateSymbol(const Input& input, const std::string& name, const OutputForm& form,
                                         FileReport& report) {
  if (std::string_view(form.name) != "csm") {
    report.failure(input.path,
                   std::string("not converted: a template converts to csm only, not to ") + form.name);
    report.exitCode = kFailure;
    return nullptr;
  }
  auto symbol = std::make_unique<LDSymbol>(name.c_str());
  auto* shape = new LDPinShape("");
  symbol->addChild(shape);  // the symbol owns the shape from here
  report.exitCode = readTemplate(input.path, *shape, false, report);
  if (report.exitCode == kFailure) return nullptr;
  const LDRectangle& box = shape->getOriginalBoundingBox();
  symbol->getSymbolBody()->setOutlineRect(box.x1, box.y1, box.x2, box.y2);
  return symbol;
}

void convertTask(const Task& task, FileWork& work, const OutputForm& form, const ConvertOptions& options) {
  FileReport& report = work.report;
  const Input input = Input::of(task.input);
  if (!task.refusal.empty()) {
    report.failure(input.path, task.refusal);
    report.exitCode = kFailure;
    return;
  }
  // Looked up here rather than while planning, so the two lookups of each input run on every core.
  if (!task.target.empty() && !options.inPlace && isSameFile(task.input.path, task.target)) {
    report.failure(input.path, "not converted: the output " + task.target.string() +
                                   " is the input itself; give --in-place to replace it");
    report.exitCode = kFailure;
    return;
  }
  const std::string name = input.standardInput ? "stdin" : input.path.stem().string();
  std::unique_ptr<LDSymbol> symbol =
      isTemplate(input) ? templateSymbol(input, name, form, report) : cssSymbol(input, name, options, report);
  if (symbol == nullptr) return;
  const fs::path folder = task.target.empty() ? fs::path(".") : task.target.parent_path();
  if (!task.target.empty()) {
    std::error_code error;
    options.createdFolders->create(folder, error);
    if (error) {
      report.failure(folder, "cannot be created: " + error.message());
      report.exitCode = kFailure;
      return;
    }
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
    text = form.text(*symbol, folder.c_str(), &copies, notice);
  }
  work.passTurn();
  symbol.reset();
  if (!notice.empty()) report.note(input.path, notice);
  const fs::path shown = task.target.empty() ? fs::path("-") : task.target;
  report.exitCode = worse(report.exitCode, reportImageCopies(report, shown, copies));
  if (task.target.empty()) {
    const std::string failure = writeStandardOutput(text);
    if (!failure.empty()) {
      report.failure(shown, "cannot be written: " + failure);
      report.exitCode = kFailure;
    }
    return;
  }
  // The output gets its name once its data is synced, together with the outputs around it.
  auto prepared = std::make_unique<PreparedFile>(PreparedFile::write(task.target, text));
  if (!prepared->failure().empty()) {
    report.failure(shown, "cannot be written: " + prepared->failure());
    report.exitCode = kFailure;
    return;
  }
  report.pending = std::move(prepared);
  addFoldersToSync(options.outputFolder, folder, report.syncFolders);
  if (images) report.syncFolders.push_back(folder / "images");
}

// Where each input goes, and which inputs are refused: standard input without -o, two inputs of
// one output (the first keeps it). An output that is its own input is refused by its job.
std::vector<Task> planTasks(const InputList& inputs, const OutputForm& form, const ConvertOptions& options) {
  std::vector<Task> tasks;
  std::map<fs::path, fs::path> written;
  for (const InputFile& file : inputs.files) {
    Task& task = tasks.emplace_back(Task{file, {}, {}});
    if (options.outputFolder.empty()) continue;
    if (file.path == "-") {
      task.refusal = "not converted: standard input is converted to standard output only, without -o";
      continue;
    }
    task.target =
        options.outputFolder / file.relative.parent_path() / outputNameOf(file.relative, form.extension);
    auto [earlier, isNew] = written.emplace(task.target.lexically_normal(), file.path);
    if (!isNew) {
      task.refusal =
          "not converted: " + earlier->second.string() + " is also written to " + task.target.string();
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
  if (!toStandardOutput) {
    std::error_code error;
    fs::create_directories(options.outputFolder, error);
    if (error) {
      reportFailure(options.outputFolder, "cannot be created: " + error.message());
      return kFailure;
    }
  }
  const InputList inputs = collectInputs(files, form->inputs);
  ExitCode result = reportInputProblems(inputs);
  const std::vector<Task> tasks = planTasks(inputs, *form, options);
  BatchOptions batch = options.batch;
  if (toStandardOutput) batch.jobs = 1;
  CreatedFolders folders;
  ConvertOptions withFolders = options;
  withFolders.createdFolders = &folders;
  return worse(result, runBatch(inputs.files, batch, [&](const InputFile&, FileWork& work) {
                 convertTask(tasks[work.index], work, *form, withFolders);
               }));
}

}  // namespace quillmark::tool
