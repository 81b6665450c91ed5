#include "Inputs.h"

#include <algorithm>
#include <cctype>

#include "LACssSymbolBuilder.h"
#include "StandardStreams.h"

namespace quillmark::tool {

void ImagePolicy::openFolders() {
  opened.clear();
  for (const std::filesystem::path& folder : folders) opened.push_back(LBFolder::open(folder.c_str()));
}

void ImagePolicy::applyTo(LACssSymbolBuilder& builder, const InputFile& input) const {
  if (!input.isStandardInput()) {
    builder.setImageSearchFolder(input.folder().c_str());
    if (input.root.isOpen()) builder.addImageFolder(input.root);
  }
  for (const LBFolder& folder : opened) builder.addImageFolder(folder);
}

LAImageCopier ImagePolicy::copierFor(const LBOutputFolder& folder, const InputFile& input) const {
  LAImageCopier copier(folder);
  if (!input.isStandardInput() && input.root.isOpen()) copier.addSourceFolder(input.root);
  for (const LBFolder& images : opened) copier.addSourceFolder(images);
  return copier;
}

ExitCode reportImageCopies(FileReport& report, const std::filesystem::path& output,
                           const std::vector<LAImageCopy>& copies) {
  ExitCode result = kClean;
  for (const LAImageCopy& copy : copies) {
    switch (copy.outcome) {
      case LAImageCopy::Outcome::OtherThere:
        report.err("quillmark: " + shownName(output) + ": " + shownName(copy.target) +
                   " already holds another image than " + shownName(copy.source) +
                   "; kept, and the symbol now shows that one\n");
        ++report.problems["image-other-there"];
        result = worse(result, kInputErrors);
        break;
      case LAImageCopy::Outcome::Refused:
        report.err("quillmark: " + shownName(output) + ": image " + shownName(copy.source) +
                   " not copied: " + copy.reason + "\n");
        ++report.problems["image-refused"];
        result = worse(result, kInputErrors);
        break;
      case LAImageCopy::Outcome::Failed:
        report.failure(output, "image " + shownName(copy.source) + " cannot be copied to " +
                                   shownName(copy.target) + ": " + copy.reason);
        result = worse(result, kFailure);
        break;
      case LAImageCopy::Outcome::Copied:
      case LAImageCopy::Outcome::SameThere:
      case LAImageCopy::Outcome::NoSource:
        break;
    }
  }
  return result;
}

ExitCode reportImageCopies(const std::filesystem::path& output, const std::vector<LAImageCopy>& copies) {
  FileReport report;
  const ExitCode result = reportImageCopies(report, output, copies);
  report.print();
  return result;
}

std::string outputNameOf(const std::filesystem::path& input, std::string_view extension) {
  std::string name = input.filename().string();
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  if (lower.ends_with(".css")) {
    name.resize(name.size() - 4);
  } else {
    name = input.stem().string();
  }
  return name + std::string(extension);
}

}  // namespace quillmark::tool
