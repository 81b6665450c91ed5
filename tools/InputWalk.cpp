#include "InputWalk.h"

#include <algorithm>

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

bool isOfKind(const fs::path& name, std::span<const InputKind> kinds) {
  std::string lower = name.string();
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return std::any_of(kinds.begin(), kinds.end(), [&](const InputKind& kind) {
    const std::string_view extension = kind.extension;
    return lower.size() > extension.size() && std::string_view(lower).ends_with(extension);
  });
}

// True when `inner` is `root` or lies below it; both are canonical.
bool liesWithin(const fs::path& inner, const fs::path& root) {
  auto [rootEnd, innerAt] = std::mismatch(root.begin(), root.end(), inner.begin(), inner.end());
  return rootEnd == root.end();
}

struct Walk {
  std::span<const InputKind> kinds;
  fs::path root;  // canonical
  InputList& list;

  void folder(const fs::path& folder, const fs::path& relative) {
    std::error_code error;
    std::vector<fs::directory_entry> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      entries.push_back(*it);
    }
    if (error) {
      list.problems.push_back({folder, "cannot be read: " + error.message(), true});
      return;
    }
    std::sort(entries.begin(), entries.end(), [](const fs::directory_entry& a, const fs::directory_entry& b) {
      return a.path().filename().native() < b.path().filename().native();
    });
    for (const fs::directory_entry& entry : entries) {
      const fs::path name = entry.path().filename();
      if (name.native().starts_with(".")) continue;
      if (entry.is_symlink(error)) {
        link(entry, relative / name);
      } else if (entry.is_directory(error)) {
        this->folder(entry.path(), relative / name);
      } else if (isOfKind(name, kinds) && entry.is_regular_file(error)) {
        list.files.push_back({entry.path(), relative / name, root});
      }
    }
  }

  void link(const fs::directory_entry& entry, const fs::path& relative) {
    if (!isOfKind(relative.filename(), kinds)) return;
    std::error_code error;
    const fs::path target = fs::canonical(entry.path(), error);
    if (error || !fs::is_regular_file(target, error)) {
      list.problems.push_back({entry.path(), "skipped: a link that leads to no file", false});
    } else if (!liesWithin(target, root)) {
      list.problems.push_back({entry.path(), "skipped: a link that leads out of the folder", false});
    } else {
      list.files.push_back({entry.path(), relative, root});
    }
  }
};

}  // namespace

InputList collectInputs(const std::vector<fs::path>& arguments, std::span<const InputKind> kinds) {
  InputList list;
  for (const fs::path& argument : arguments) {
    std::error_code error;
    if (argument == "-") {
      list.files.push_back({argument, argument, {}});
      continue;
    }
    if (!fs::is_directory(argument, error)) {
      list.files.push_back(
          {argument, argument.filename(), argument.has_parent_path() ? argument.parent_path() : "."});
      continue;
    }
    const fs::path root = fs::canonical(argument, error);
    if (error) {
      list.problems.push_back({argument, "cannot be read: " + error.message(), true});
      continue;
    }
    Walk{kinds, root, list}.folder(argument, fs::path());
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
