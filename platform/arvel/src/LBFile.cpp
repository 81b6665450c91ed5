#include "arvel/LBFile.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <mutex>
#include <string>

#include "arvel/LBFolder.h"
#include "arvel/LBOutputFolder.h"

LB_DEFINE_CLASS_NAME(LBFile, LBObject)

namespace {

// The folder part and the name part of a path: "a/b" gives "a" and "b", "b" gives "." and "b".
std::pair<std::string, std::string> splitPath(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {".", path};
  return {cut == 0 ? "/" : path.substr(0, cut), path.substr(cut + 1)};
}

}  // namespace

int LBFile::access(const char* path, int) {
  if (path == nullptr || *path == '\0') return -1;
  struct stat info {};
  // A dangling link still occupies its name.
  return ::lstat(path, &info) == 0 ? 0 : -1;
}

bool LBFile::copyFile(const char* from, const char* to, bool failIfExists) {
  if (from == nullptr || to == nullptr || *to == '\0') return false;
  const LBInputFile source = LBInputFile::openNamed(from);
  if (!source.isOpen()) return false;
  const auto [folderPath, name] = splitPath(to);
  const LBOutputFolder folder = LBOutputFolder::open(folderPath.c_str(), false);
  std::string failure;
  LBNewFile target = folder.createTemporary(failure);
  if (!target.isOpen()) return false;
  const std::string temporary = target.name();
  char buffer[64 * 1024];
  std::uint64_t offset = 0;
  for (long got = 0; failure.empty() && (got = source.read(buffer, sizeof buffer, offset)) != 0; offset += static_cast<std::uint64_t>(got)) {
    failure = got < 0 ? "read" : target.write(std::string_view(buffer, static_cast<std::size_t>(got)));
  }
  if (failure.empty()) failure = target.setMode(newFileMode());
  if (failure.empty()) failure = target.close();
  // link() never replaces a file; rename() does. A file system without links gets a rename after a
  // last look.
  if (failure.empty() && failIfExists) {
    failure = folder.link(temporary, name);
    if (!failure.empty() && failure != "exists" && !folder.entry(name)) failure = folder.rename(temporary, name);
  } else if (failure.empty()) {
    failure = folder.rename(temporary, name);
  }
  if (!failure.empty() || failIfExists) folder.remove(temporary);
  return failure.empty();
}

bool LBFile::createDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  const auto [folderPath, name] = splitPath(path);
  const LBOutputFolder parent = LBOutputFolder::open(folderPath.c_str(), false);
  if (!parent.isOpen() || parent.entry(name)) return false;
  return parent.subfolder(name, true).isOpen();
}

void LBFile::convertPhysicalToLogicalPath(LBString& logical, const LBString& physical) {
  LBString converted(physical);
  converted.replace("\\", "/");
  logical = converted;
}

void LBFile::convertLogicalToPhysicalPath(const LBString& logical, LBString& physical) {
  // Folders are separated by "/" on this system as in the logical form.
  physical = logical;
}

namespace {

// The mask from /proc/self/status ("Umask:\t0022"); -1 where the kernel does not show it.
int maskFromProc() {
  std::string status;
  std::string failure;
  if (!LBInputFile::openNamed("/proc/self/status").readWhole(1 << 20, status, failure)) return -1;
  const std::size_t at = status.find("\nUmask:");
  if (at == std::string::npos) return -1;
  return static_cast<int>(std::strtoul(status.c_str() + at + 7, nullptr, 8) & 0777);
}

}  // namespace

unsigned LBFile::newFileMode() {
  // Setting the mask to read it would briefly leave 0 in force for every thread; the fallback does
  // it once, under a lock of its own.
  static const unsigned mode = [] {
    int mask = maskFromProc();
    if (mask < 0) {
      static std::mutex once;
      std::lock_guard<std::mutex> lock(once);
      const mode_t old = umask(022);
      umask(old);
      mask = static_cast<int>(old);
    }
    return 0666u & ~static_cast<unsigned>(mask);
  }();
  return mode;
}
