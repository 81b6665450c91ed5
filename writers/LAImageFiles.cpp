/*
 * copyImageInto ties the steps together: it takes the bare name, makes sure of the folder, and
 * looks for a usable source only when the target name is free.
 */
#include "LAImageFiles.h"

#include "arvel/LBFile.h"

namespace quillmark::detail {

LBString imageFileName(const LBString& path) {
  std::size_t cut = path.str().find_last_of("/\\");
  if (cut == std::string::npos) return path;
  // With no text after the last separator, as in "a/b/", the name is empty.
  return LBString(path.view().substr(cut + 1));
}

LBString existingImageSource(const LBString& path) {
  if (LBFile::access(path.getBuffer(), 0) != -1 || path.find("\\") == -1) return path;
  LBString logical;
  LBString physical;
  LBFile::convertPhysicalToLogicalPath(logical, path);
  LBFile::convertLogicalToPhysicalPath(logical, physical);
  // The converted path is returned unchecked; if it names nothing either, the copy simply fails.
  return physical;
}

LBString copyImageInto(const LBString& imageFolder, const LBString& source) {
  // The name comes from the path alone, so the caller gets it even when no file was copied.
  LBString name = imageFileName(source);
  if (LBFile::access(imageFolder.getBuffer(), 0) == -1) LBFile::createDirectory(imageFolder.getBuffer());
  LBString target;
  target.format("%s/%s", imageFolder.getBuffer(), name.getBuffer());
  if (LBFile::access(target.getBuffer(), 0) == -1) {
    LBFile::copyFile(existingImageSource(source).getBuffer(), target.getBuffer(), true);
  }
  return name;
}

}  // namespace quillmark::detail
