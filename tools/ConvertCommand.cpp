#include <map>
#include <memory>

#include "Commands.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDSymbol.h"

namespace quillmark::tool {
namespace {

ExitCode convertFile(const std::filesystem::path& file, const std::filesystem::path& target,
                     const std::filesystem::path& outputFolder) {
  LBString path(file.c_str());
  std::string name = file.stem().string();
  LACssSymbolBuilder builder(&path, name.c_str());
  builder.setImageSearchFolder(file.has_parent_path() ? file.parent_path().c_str() : ".");
  LBStatus status;
  builder.parse(&status);
  if (!builder.getReadFailure().isEmpty()) {
    reportFailure(file, std::string("cannot be read: ") + builder.getReadFailure().str());
    return kFailure;
  }
  reportDiagnostics(file, builder.getDiagnostics());
  std::unique_ptr<LDSymbol> symbol(builder.takeSymbol());
  std::string failure = writeFileAtomically(target, LAVellumSymbolWriter::symbolText(*symbol, outputFolder.c_str()));
  if (!failure.empty()) {
    reportFailure(target, "cannot be written: " + failure);
    return kFailure;
  }
  return builder.hasErrors ? kInputErrors : kClean;
}

}  // namespace

ExitCode convertFiles(const std::vector<std::filesystem::path>& files, const std::string&,
                      const std::filesystem::path& outputFolder) {
  std::error_code error;
  std::filesystem::create_directories(outputFolder, error);
  if (error) {
    reportFailure(outputFolder, "cannot be created: " + error.message());
    return kFailure;
  }
  ExitCode result = kClean;
  // Two inputs of one name would write one output: the first keeps it, the others are refused.
  std::map<std::string, std::filesystem::path> written;
  for (const std::filesystem::path& file : files) {
    std::filesystem::path target = outputFolder / (file.stem().string() + ".css");
    auto [earlier, isNew] = written.emplace(target.filename().string(), file);
    if (!isNew) {
      reportFailure(file,
                    "not converted: " + earlier->second.string() + " is also written to " + target.string());
      result = worse(result, kFailure);
      continue;
    }
    result = worse(result, convertFile(file, target, outputFolder));
  }
  return result;
}

}  // namespace quillmark::tool
