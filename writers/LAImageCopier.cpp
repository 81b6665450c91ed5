#include "LAImageCopier.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "arvel/LBFile.h"

namespace {

constexpr char kImagesFolder[] = "%s/images";
constexpr char kFolderEntry[] = "%s/%s";
// Hidden, and short enough that any file name still fits beside it.
constexpr char kTemporaryName[] = "%s/.quillmark-image.XXXXXX";
constexpr std::size_t kBlock = 64 * 1024;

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

struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  explicit Descriptor(int d) : fd(d) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

std::string lastError() {
  return std::strerror(errno != 0 ? errno : EIO);
}

// Reads up to `size` bytes, short only at the end of the file; -1 on error.
ssize_t readFully(int fd, char* buffer, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t got = ::read(fd, buffer + done, size - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<ssize_t>(done);
}

bool writeFully(int fd, const char* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const ssize_t wrote = ::write(fd, data + done, size - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      if (wrote == 0) errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(wrote);
  }
  return true;
}

bool sameBytes(const char* a, const char* b) {
  Descriptor first(::open(a, O_RDONLY | O_CLOEXEC));
  Descriptor second(::open(b, O_RDONLY | O_CLOEXEC));
  if (first.fd < 0 || second.fd < 0) return false;
  struct stat one {
  }, two{};
  if (fstat(first.fd, &one) != 0 || fstat(second.fd, &two) != 0 || one.st_size != two.st_size) return false;
  // Not zero-filled: the reads fill what is compared.
  auto left = std::make_unique_for_overwrite<char[]>(kBlock);
  auto right = std::make_unique_for_overwrite<char[]>(kBlock);
  for (;;) {
    const ssize_t n = readFully(first.fd, left.get(), kBlock);
    const ssize_t m = readFully(second.fd, right.get(), kBlock);
    if (n < 0 || n != m) return false;
    if (n == 0) return true;
    if (std::memcmp(left.get(), right.get(), static_cast<std::size_t>(n)) != 0) return false;
  }
}

// Copies `from` (a regular file) to the new file `to`, which must not exist. The bytes go to a
// temporary file of the same folder first; the name is taken with link(), which never replaces a
// file, and a folder whose file system has no links gets a rename after a last check.
LAImageCopy::Outcome copyWhole(const char* from, const char* folder, const char* to, std::string& reason) {
  Descriptor source(::open(from, O_RDONLY | O_CLOEXEC));
  struct stat info {};
  if (source.fd < 0 || fstat(source.fd, &info) != 0 || !S_ISREG(info.st_mode))
    return LAImageCopy::Outcome::NoSource;
  LBString pattern;
  pattern.format(kTemporaryName, folder);
  std::string temporary = pattern.str();
  Descriptor target(mkostemp(temporary.data(), O_CLOEXEC));
  if (target.fd < 0) {
    reason = lastError();
    return LAImageCopy::Outcome::Failed;
  }
  auto buffer = std::make_unique_for_overwrite<char[]>(kBlock);
  bool complete = true;
  for (;;) {
    const ssize_t got = readFully(source.fd, buffer.get(), kBlock);
    if (got < 0 || (got > 0 && !writeFully(target.fd, buffer.get(), static_cast<std::size_t>(got)))) {
      complete = false;
      break;
    }
    if (got == 0) break;
  }
  if (complete && fchmod(target.fd, static_cast<mode_t>(LBFile::newFileMode())) != 0) complete = false;
  if (complete && fsync(target.fd) != 0) complete = false;
  if (complete) {
    const int fd = target.fd;
    target.fd = -1;
    if (::close(fd) != 0) complete = false;
  }
  LAImageCopy::Outcome outcome = LAImageCopy::Outcome::Copied;
  if (!complete) {
    reason = lastError();
    outcome = LAImageCopy::Outcome::Failed;
  } else if (::link(temporary.c_str(), to) != 0) {
    if (errno == EEXIST) {
      outcome = sameBytes(temporary.c_str(), to) ? LAImageCopy::Outcome::SameThere
                                                 : LAImageCopy::Outcome::OtherThere;
    } else if (LBFile::access(to, 0) == -1 && std::rename(temporary.c_str(), to) == 0) {
      return LAImageCopy::Outcome::Copied;
    } else {
      reason = lastError();
      outcome = LAImageCopy::Outcome::Failed;
    }
  }
  ::unlink(temporary.c_str());
  return outcome;
}

}  // namespace

// An empty or missing folder stands for the current one; "%s/images" would otherwise name a folder
// at the root of the file system.
LAImageCopier::LAImageCopier(const char* folder) {
  imagesFolder_.format(kImagesFolder, folder != nullptr && *folder != '\0' ? folder : ".");
}

void LAImageCopier::copy(LBString& path) {
  const LBString source = existingSource(path);
  path = fileNameOf(path);
  if (!folderMade_) {
    if (LBFile::access(imagesFolder_.getBuffer(), 0) == -1) LBFile::createDirectory(imagesFolder_.getBuffer());
    folderMade_ = LBFile::access(imagesFolder_.getBuffer(), 0) == 0;
  }
  LBString target;
  target.format(kFolderEntry, imagesFolder_.getBuffer(), path.getBuffer());
  LAImageCopy copy{source.str(), target.str(), LAImageCopy::Outcome::Copied, {}};
  const auto settled = settled_.find(copy.target);
  if (settled != settled_.end() && copies_[settled->second].source == copy.source) {
    // The target holds what it held when this source met it first.
    const bool other = copies_[settled->second].outcome == LAImageCopy::Outcome::OtherThere;
    copy.outcome = other ? LAImageCopy::Outcome::OtherThere : LAImageCopy::Outcome::SameThere;
    copies_.push_back(std::move(copy));
    return;
  }
  if (LBFile::access(target.getBuffer(), 0) == 0) {
    // The first image of a name wins; whether it is this one decides only what the host is told.
    copy.outcome = sameBytes(source.getBuffer(), target.getBuffer()) ? LAImageCopy::Outcome::SameThere
                   : LBFile::access(source.getBuffer(), 0) == 0      ? LAImageCopy::Outcome::OtherThere
                                                                     : LAImageCopy::Outcome::NoSource;
  } else {
    copy.outcome = copyWhole(source.getBuffer(), imagesFolder_.getBuffer(), target.getBuffer(), copy.reason);
  }
  const bool settles = copy.outcome == LAImageCopy::Outcome::Copied || copy.outcome == LAImageCopy::Outcome::SameThere ||
                       copy.outcome == LAImageCopy::Outcome::OtherThere;
  if (settles) settled_.emplace(copy.target, copies_.size());
  copies_.push_back(std::move(copy));
}
