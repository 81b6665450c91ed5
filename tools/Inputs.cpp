#include "Inputs.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "BatchRun.h"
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

void tellImageCopies(FileReport& report, const std::filesystem::path& output, const std::vector<LAImageCopy>& copies) {
  for (const LAImageCopy& copy : copies) {
    switch (copy.outcome) {
      case LAImageCopy::Outcome::OtherThere:
        report.problem(output, LACssProblem::ImageOtherThere,
                       shownName(copy.target) + " already holds another image than " + shownName(copy.source) +
                           "; kept, and the symbol now shows that one");
        break;
      case LAImageCopy::Outcome::Refused:
        report.problem(output, LACssProblem::ImageRefused,
                       "image " + shownName(copy.source) + " not copied: " + copy.reason);
        break;
      case LAImageCopy::Outcome::Failed:
        report.problem(output, LACssProblem::ImageCopyFailed,
                       "image " + shownName(copy.source) + " cannot be copied to " + shownName(copy.target) + ": " +
                           copy.reason);
        break;
      case LAImageCopy::Outcome::Copied:
      case LAImageCopy::Outcome::SameThere:
      case LAImageCopy::Outcome::NoSource:
        break;
    }
  }
}

bool copiedAny(const std::vector<LAImageCopy>& copies) {
  for (const LAImageCopy& copy : copies) {
    if (copy.outcome == LAImageCopy::Outcome::Copied) return true;
  }
  return false;
}

bool openOutputFolders(const std::filesystem::path& folder, std::optional<OutputFolders>& folders) {
  LBOutputFolder root = LBOutputFolder::open(folder.c_str(), true);
  if (!root.isOpen()) {
    tellFailure(folder, LACssProblem::NotWritten, "cannot be created: " + root.failure());
    return false;
  }
  folders.emplace(std::move(root));
  return true;
}

std::vector<OutputTarget> planOutputs(const InputList& inputs, const std::filesystem::path& outputFolder,
                                      std::string_view extension, std::string_view verb,
                                      std::string_view standardInputRefusal) {
  std::vector<OutputTarget> targets;
  targets.reserve(inputs.files.size());
  std::map<std::filesystem::path, std::filesystem::path> written;
  for (const InputFile& file : inputs.files) {
    OutputTarget& target = targets.emplace_back();
    if (outputFolder.empty()) continue;
    if (file.isStandardInput()) {
      target.refusal = standardInputRefusal;
      continue;
    }
    target.folder = file.relative.parent_path();
    target.name = outputNameOf(file.relative, extension);
    target.shown = outputFolder / target.folder / target.name;
    auto [earlier, isNew] = written.emplace(target.shown.lexically_normal(), file.path);
    if (!isNew) {
      target.refusal = "not " + std::string(verb) + ": " + shownName(earlier->second) + " is also written to " +
                       shownName(target.shown);
    }
  }
  return targets;
}

bool replacesItsInput(const OutputTarget& target, const LBInputFile& file, OutputFolders& folders) {
  if (target.name.empty() || !file.isOpen()) return false;
  const LBOutputFolder folder = folders.get(target.folder, false);
  const auto existing = folder.isOpen() ? folder.entry(target.name) : std::nullopt;
  return existing && existing->identity == file.identity();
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
