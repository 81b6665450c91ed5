#include "arvel/LBFile.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

namespace fs = std::filesystem;

LB_DEFINE_CLASS_NAME(LBFile, LBObject)

int LBFile::access(const char* path, int) {
  if (path == nullptr || *path == '\0') return -1;
  std::error_code error;
  // A dangling link still occupies its name.
  return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error ? 0 : -1;
}

bool LBFile::copyFile(const char* from, const char* to, bool failIfExists) {
  if (from == nullptr || to == nullptr) return false;
  std::error_code error;
  if (!fs::is_regular_file(from, error)) return false;
  auto options = failIfExists ? fs::copy_options::none : fs::copy_options::overwrite_existing;
  return fs::copy_file(from, to, options, error) && !error;
}

bool LBFile::createDirectory(const char* path) {
  if (path == nullptr || *path == '\0') return false;
  std::error_code error;
  return fs::create_directory(path, error) && !error;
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
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Umask:", 0) == 0)
      return static_cast<int>(std::strtoul(line.c_str() + 6, nullptr, 8) & 0777);
  }
  return -1;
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
