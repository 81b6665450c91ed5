#include "LAImageCopy.h"

#include <string>

#include "arvel/LBFile.h"

namespace {

constexpr char kFolderEntry[] = "%s/%s";

// The text after the last "/" or "\" of a path; a path without separators stays as it is.
LBString fileNameOf(const LBString& path) {
  std::size_t cut = path.str().find_last_of("/\\");
  if (cut == std::string::npos) return path;
  return LBString(path.view().substr(cut + 1));
}

// A path written on a system that separates folders with "\" is tried with "/" when it does not
// name a file as it stands.
LBString existingSource(const LBString& path) {
  if (LBFile::access(path.getBuffer(), 0) != -1 || path.find("\\") == -1) return path;
  LBString logical;
  LBString physical;
  LBFile::convertPhysicalToLogicalPath(logical, path);
  LBFile::convertLogicalToPhysicalPath(logical, physical);
  return physical;
}

}  // namespace

namespace quillmark {

void copyImage(const LBString& imageFolder, LBString& path) {
  const LBString source(path);
  path = fileNameOf(source);
  if (LBFile::access(imageFolder.getBuffer(), 0) == -1) LBFile::createDirectory(imageFolder.getBuffer());
  LBString target;
  target.format(kFolderEntry, imageFolder.getBuffer(), path.getBuffer());
  // The first image of a name wins; a file that is there already is never replaced.
  if (LBFile::access(target.getBuffer(), 0) == -1) {
    LBFile::copyFile(existingSource(source).getBuffer(), target.getBuffer(), true);
  }
}

}  // namespace quillmark
