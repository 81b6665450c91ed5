#include "InputWalk.h"

#include <sys/stat.h>

#include <algorithm>

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

bool isOfKind(const std::string& name, std::span<const InputKind> kinds) {
  std::string lower = name;
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return std::any_of(kinds.begin(), kinds.end(), [&](const InputKind& kind) {
    const std::string_view extension = kind.extension;
    return lower.size() > extension.size() && std::string_view(lower).ends_with(extension);
  });
}

// Why the walk passed over an entry: the code the summary counts it by, and what the note says.
struct PassedOverReason {
  const char* code;
  const char* message;
};

constexpr PassedOverReason kLinkOut{"link-out", "skipped: a link that leads out of the folder"};
constexpr PassedOverReason kFolderLink{"folder-link", "skipped: a link to a folder (links to folders are not followed)"};
constexpr PassedOverReason kBrokenLink{"broken-link", "skipped: a link that leads to no file"};
constexpr PassedOverReason kOutputFolder{"output-folder", "skipped: the output folder"};

// FIFOs, devices and sockets, by what the entry (or the link's target) is.
std::optional<PassedOverReason> notAFile(LBFileKind kind, bool link) {
  static constexpr struct {
    LBFileKind kind;
    PassedOverReason entry;
    PassedOverReason linked;
  } kNotFiles[] = {
      {LBFileKind::Fifo, {"fifo", "skipped: a FIFO, not a regular file"},
       {"fifo", "skipped: a link to a FIFO, not a regular file"}},
      {LBFileKind::Device, {"device", "skipped: a device, not a regular file"},
       {"device", "skipped: a link to a device, not a regular file"}},
      {LBFileKind::Socket, {"socket", "skipped: a socket, not a regular file"},
       {"socket", "skipped: a link to a socket, not a regular file"}},
  };
  for (const auto& notFile : kNotFiles) {
    if (notFile.kind == kind) return link ? notFile.linked : notFile.entry;
  }
  return std::nullopt;
}

struct Walk {
  std::span<const InputKind> kinds;
  const LBFolder& root;
  const fs::path& given;  // the folder as named, for the paths in messages
  std::optional<LBFileIdentity> excluded;
  InputList& list;

  void passOver(const fs::path& path, const PassedOverReason& reason) {
    list.problems.push_back({path, reason.message, false});
    ++list.passedOver[reason.code];
  }

  void folder(const fs::path& relative) {
    std::vector<LBFolder::Entry> entries;
    std::string failure;
    const fs::path here = relative.empty() ? given : given / relative;
    if (!root.list(relative.native(), entries, failure)) {
      list.problems.push_back({here, "cannot be read: " + failure, true});
      return;
    }
    // The folder's own files first, then its folders: a folder's files come one after the other.
    for (const LBFolder::Entry& entry : entries) {
      if (entry.name.starts_with(".") || entry.kind != LBFileKind::Folder) continue;
      if (excluded && entry.identity == *excluded) passOver(given / relative / entry.name, kOutputFolder);
    }
    for (const LBFolder::Entry& entry : entries) {
      if (entry.name.starts_with(".")) continue;
      const fs::path inside = relative / entry.name;
      const fs::path path = given / inside;
      const bool ofKind = isOfKind(entry.name, kinds);
      switch (entry.kind) {
        case LBFileKind::Folder:
          break;
        case LBFileKind::File:
          if (ofKind) list.files.push_back({path, inside, root, false});
          break;
        case LBFileKind::Link:
          link(path, inside, ofKind);
          break;
        default:
          if (!ofKind) break;
          if (const auto reason = notAFile(entry.kind, false)) passOver(path, *reason);
      }
    }
    for (const LBFolder::Entry& entry : entries) {
      if (entry.name.starts_with(".") || entry.kind != LBFileKind::Folder) continue;
      if (!excluded || entry.identity != *excluded) folder(relative / entry.name);
    }
  }

  // A link is looked at from the folder given, as the read will be: what it leads to inside, or
  // that it leads out.
  void link(const fs::path& path, const fs::path& inside, bool ofKind) {
    LBFileKind kind = LBFileKind::Missing;
    std::string failure;
    const LBOpenRefusal refusal = root.probe(inside.native(), kind, failure);
    if (refusal == LBOpenRefusal::None && kind == LBFileKind::Folder) {
      passOver(path, kFolderLink);
    } else if (refusal == LBOpenRefusal::LeadsOut) {
      // A link out to a folder is named as such whatever its name: it may hold symbols.
      struct stat info {};
      if (ofKind) {
        passOver(path, kLinkOut);
      } else if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        passOver(path, kFolderLink);
      }
    } else if (!ofKind) {
      return;
    } else if (refusal == LBOpenRefusal::None && kind == LBFileKind::File) {
      list.files.push_back({path, inside, root, false});
    } else if (const auto reason = notAFile(kind, true); refusal == LBOpenRefusal::None && reason) {
      passOver(path, *reason);
    } else {
      passOver(path, kBrokenLink);
    }
  }
};

}  // namespace

LBInputFile openInput(const InputFile& input) {
  if (input.isStandardInput()) return LBInputFile::standardInput();
  if (input.named || !input.root.isOpen()) return LBInputFile::openNamed(input.path.c_str());
  return input.root.openFile(input.relative.native());
}

InputList collectInputs(const std::vector<fs::path>& arguments, std::span<const InputKind> kinds,
                        std::optional<LBFileIdentity> excluded) {
  InputList list;
  for (const fs::path& argument : arguments) {
    if (argument == "-") {
      list.files.push_back({argument, argument, {}, true});
      continue;
    }
    const LBFolder root = LBFolder::open(argument.c_str());
    struct stat info {};
    if (!root.isOpen() && ::stat(argument.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      list.problems.push_back({argument, "cannot be read: " + root.failure(), true});
      continue;
    }
    if (!root.isOpen()) {
      const fs::path folder = argument.has_parent_path() ? argument.parent_path() : ".";
      list.files.push_back({argument, argument.filename(), LBFolder::open(folder.c_str()), true});
      continue;
    }
    Walk{kinds, root, argument, excluded, list}.folder(fs::path());
  }
  return list;
}

void tellWalkProblems(const InputList& inputs, FileReport& report) {
  for (const InputProblem& problem : inputs.problems) {
    if (problem.fatal) {
      report.beginFile(problem.path);
      report.problem(problem.path, LACssProblem::Unreadable, problem.message);
    } else {
      report.note(problem.path, problem.message);
    }
  }
}

}  // namespace quillmark::tool
