#include <map>
#include <memory>
#include <new>
#include <string_view>

#include "Commands.h"
#include "Interrupts.h"
#include "LACSMSymbolWriter.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDPinShape.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {
namespace {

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

// One output form: the extension of its files and how a symbol becomes their text.
struct OutputForm {
  const char* name;
  const char* extension;
  FormText text;
};

constexpr OutputForm kForms[] = {
    {"css", ".css", &cssText},
    {"csm", ".csm", &csmText},
};

const OutputForm* formNamed(const std::string& name) {
  for (const OutputForm& form : kForms) {
    if (name == form.name) return &form;
  }
  return nullptr;
}

// The symbol of a CSS file; null when it cannot be read. `result` says how clean it was.
std::unique_ptr<LDSymbol> cssSymbol(const Input& input, const std::string& name,
                                    const ConvertOptions& options, ExitCode& result) {
  LBString path(input.readPath().c_str());
  LACssSymbolBuilder builder(&path, name.c_str());
  options.images.applyTo(builder, input);
  LBStatus status;
  builder.parse(&status);
  if (!builder.getReadFailure().isEmpty()) {
    reportFailure(input.path, std::string("cannot be read: ") + builder.getReadFailure().str());
    result = kFailure;
    return nullptr;
  }
  reportDiagnostics(input.path, builder.getDiagnostics());
  result = builder.hasErrors || !builder.getDiagnostics().list().empty() ? kInputErrors : kClean;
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
                                         ExitCode& result) {
  if (std::string_view(form.name) != "csm") {
    reportFailure(input.path,
                  std::string("not converted: a template converts to csm only, not to ") + form.name);
    result = kFailure;
    return nullptr;
  }
  auto symbol = std::make_unique<LDSymbol>(name.c_str());
  auto* shape = new LDPinShape("");
  symbol->addChild(shape);  // the symbol owns the shape from here
  result = readTemplate(input.path, *shape, false);
  if (result == kFailure) return nullptr;
  const LDRectangle& box = shape->getOriginalBoundingBox();
  symbol->getSymbolBody()->setOutlineRect(box.x1, box.y1, box.x2, box.y2);
  return symbol;
}

// `target` empty: standard output.
ExitCode convertFile(const Input& input, const std::filesystem::path& target, const OutputForm& form,
                     const ConvertOptions& options) {
  const std::string name = input.standardInput ? "stdin" : input.path.stem().string();
  ExitCode result = kClean;
  std::unique_ptr<LDSymbol> symbol =
      isTemplate(input) ? templateSymbol(input, name, form, result) : cssSymbol(input, name, options, result);
  if (symbol == nullptr) return result;
  std::vector<LAImageCopy> copies;
  std::string text;
  std::string notice;
  {
    // Image copies leave no temporary file behind only when they are not stopped half-way.
    SignalsHeld held;
    const std::filesystem::path folder = options.outputFolder.empty() ? "." : options.outputFolder;
    text = form.text(*symbol, folder.c_str(), &copies, notice);
  }
  symbol.reset();
  if (!notice.empty()) reportFailure(input.path, notice);
  const std::filesystem::path shown = target.empty() ? std::filesystem::path("-") : target;
  result = worse(result, reportImageCopies(shown, copies));
  std::string failure = target.empty() ? writeStandardOutput(text) : writeFileAtomically(target, text);
  if (!failure.empty()) {
    reportFailure(shown, "cannot be written: " + failure);
    return kFailure;
  }
  return result;
}

}  // namespace

ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const ConvertOptions& options) {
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
    std::filesystem::create_directories(options.outputFolder, error);
    if (error) {
      reportFailure(options.outputFolder, "cannot be created: " + error.message());
      return kFailure;
    }
  }
  ExitCode result = kClean;
  // Two inputs of one name would write one output: the first keeps it, the others are refused.
  std::map<std::string, std::filesystem::path> written;
  for (const std::filesystem::path& file : files) {
    const Input input = Input::of(file);
    std::filesystem::path target;
    if (!toStandardOutput) {
      if (input.standardInput) {
        reportFailure(file, "not converted: standard input is converted to standard output only, without -o");
        result = worse(result, kFailure);
        continue;
      }
      target = options.outputFolder / outputNameOf(file, form->extension);
      auto [earlier, isNew] = written.emplace(target.filename().string(), file);
      if (!isNew) {
        reportFailure(
            file, "not converted: " + earlier->second.string() + " is also written to " + target.string());
        result = worse(result, kFailure);
        continue;
      }
      if (!options.inPlace && isSameFile(file, target)) {
        reportFailure(file, "not converted: the output " + target.string() +
                                " is the input itself; give --in-place to replace it");
        result = worse(result, kFailure);
        continue;
      }
    }
    try {
      result = worse(result, convertFile(input, target, *form, options));
    } catch (const std::bad_alloc&) {
      // What the file took is freed with the stack; the next file starts afresh.
      reportFailure(file, "not converted: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
