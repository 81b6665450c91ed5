#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "QuillmarkExport.h"
#include "arvel/LBString.h"

// What became of one image that a writer copied into its images folder.
struct LAImageCopy {
  enum class Outcome {
    Copied,      // the image is in the folder now
    SameThere,   // a file of its name with the same bytes was there already
    OtherThere,  // a file of its name with other bytes was there already and was kept
    NoSource,    // the path names no regular file; nothing was copied
    Failed,      // the copy failed (see reason); nothing is left under the image's name
  };
  std::string source;  // the path the image was copied from
  std::string target;  // its path in the images folder
  Outcome outcome;
  std::string reason;  // why a copy failed
};

// The writers' image copying: "<folder>/images" is created when absent (one level; its parent must
// exist), an image goes there under its bare file name, and the first image of a name wins: a file
// that is there already is never replaced. A copy is written under a temporary name and gets its
// name only when complete, so that a file in the folder is always whole. Nothing is reported; each
// copy's outcome is kept for the host.
class QUILLMARK_API LAImageCopier {
 public:
  // `folder` is the output folder; an empty one stands for the current folder.
  explicit LAImageCopier(const char* folder);

  // Copies the image at `path` and turns `path` into its bare file name (the text after the last
  // "/" or "\"). A path with "\" separators that names no file is tried with "/" instead.
  void copy(LBString& path);

  const LBString& imagesFolder() const { return imagesFolder_; }
  const std::vector<LAImageCopy>& copies() const { return copies_; }

 private:
  LBString imagesFolder_;
  bool folderMade_ = false;
  std::vector<LAImageCopy> copies_;
  // The copy that settled each target (copied, or found there): a symbol shows one image many
  // times, and the same source to the same target needs its bytes read only once.
  std::unordered_map<std::string, std::size_t> settled_;
};
