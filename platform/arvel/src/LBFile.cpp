#include "arvel/LBFile.h"

#include <filesystem>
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
