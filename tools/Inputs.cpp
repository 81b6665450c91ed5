#include "Inputs.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "LACssSymbolBuilder.h"

namespace quillmark::tool {

Input Input::of(const std::filesystem::path& argument) {
  Input input;
  input.path = argument;
  input.standardInput = argument == "-";
  if (!input.standardInput) input.root = argument.has_parent_path() ? argument.parent_path() : ".";
  return input;
}

Input Input::of(const InputFile& file) {
  Input input = of(file.path);
  if (!input.standardInput) input.root = file.root;
  return input;
}

void ImagePolicy::applyTo(LACssSymbolBuilder& builder, const Input& input) const {
  if (input.standardInput) {
    for (const std::filesystem::path& folder : folders) builder.addImageFolder(folder.c_str());
    return;
  }
  builder.setImageSearchFolder(input.folder().c_str());
  if (!input.root.empty()) builder.addImageFolder(input.root.c_str());
  for (const std::filesystem::path& folder : folders) builder.addImageFolder(folder.c_str());
}

ExitCode reportImageCopies(FileReport& report, const std::filesystem::path& output,
                           const std::vector<LAImageCopy>& copies) {
  ExitCode result = kClean;
  for (const LAImageCopy& copy : copies) {
    switch (copy.outcome) {
      case LAImageCopy::Outcome::OtherThere:
        report.err("quillmark: " + output.native() + ": " + copy.target +
                   " already holds another image than " + copy.source +
                   "; kept, and the symbol now shows that one\n");
        ++report.problems["image-other-there"];
        result = worse(result, kInputErrors);
        break;
      case LAImageCopy::Outcome::Failed:
        report.failure(output,
                       "image " + copy.source + " cannot be copied to " + copy.target + ": " + copy.reason);
        result = worse(result, kFailure);
        break;
      case LAImageCopy::Outcome::Refused:
        report.err("quillmark: " + output.native() + ": image " + copy.source + " not copied: " + copy.reason + "\n");
        ++report.problems["image-refused"];
        result = worse(result, kInputErrors);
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

bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
  struct stat first {
  }, second{};
  // The second is most often an output not yet written: one failed lookup settles it.
  return ::stat(b.c_str(), &second) == 0 && ::stat(a.c_str(), &first) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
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
