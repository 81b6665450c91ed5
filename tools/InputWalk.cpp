#include "InputWalk.h"

#include <algorithm>

#include "ToolOutput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

bool isCssName(const fs::path& name) {
  std::string extension = name.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".css";
}

// True when `inner` is `root` or lies below it; both are canonical.
bool liesWithin(const fs::path& inner, const fs::path& root) {
  auto [rootEnd, innerAt] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
  return rootEnd == root.end();
}

void walkFolder(const fs::path& folder, const fs::path& relative, const fs::path& root, InputList& list) {
  std::error_code error;
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(*it);
  }
  if (error) {
    list.problems.push_back({folder, "cannot be read: " + error.message(), true});
    return;
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::directory_entry& a, const fs::directory_entry& b) { return a.path().filename() < b.path().filename(); });
  for (const fs::directory_entry& entry : entries) {
    const fs::path name = entry.path().filename();
    if (name.string().starts_with(".")) continue;
    if (entry.is_symlink(error)) {
      if (!isCssName(name)) continue;
      const fs::path target = fs::canonical(entry.path(), error);
      if (error || !fs::is_regular_file(target, error)) {
        list.problems.push_back({entry.path(), "skipped: a link that leads to no file", false});
      } else if (!liesWithin(target, root)) {
        list.problems.push_back({entry.path(), "skipped: a link that leads out of the folder", false});
      } else {
        list.files.push_back({entry.path(), relative / name, root});
      }
      continue;
    }
    if (entry.is_directory(error)) {
      walkFolder(entry.path(), relative / name, root, list);
    } else if (isCssName(name) && entry.is_regular_file(error)) {
      list.files.push_back({entry.path(), relative / name, root});
    }
  }
}

}  // namespace

InputList collectInputs(const std::vector<fs::path>& arguments) {
  InputList list;
  for (const fs::path& argument : arguments) {
    std::error_code error;
    if (!fs::is_directory(argument, error)) {
      list.files.push_back({argument, argument.filename(), argument.has_parent_path() ? argument.parent_path() : "."});
      continue;
    }
    const fs::path root = fs::canonical(argument, error);
    if (error) {
      list.problems.push_back({argument, "cannot be read: " + error.message(), true});
      continue;
    }
    walkFolder(argument, fs::path(), root, list);
  }
  return list;
}

ExitCode reportInputProblems(const InputList& inputs) {
  ExitCode result = kClean;
  for (const InputProblem& problem : inputs.problems) {
    reportFailure(problem.path, problem.message);
    if (problem.fatal) result = worse(result, kFailure);
  }
  return result;
}

}  // namespace quillmark::tool
