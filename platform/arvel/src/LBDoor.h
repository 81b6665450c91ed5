#pragma once
// What the door's classes share inside the library: descriptors that close themselves, and the
// lookup of a name beneath a folder's descriptor.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "arvel/LBFolder.h"

namespace arvel::detail {

// A descriptor closed with the object.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { reset(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A folder's descriptor, closed with it, its path as given and which folder it is.
struct FolderDescriptor {
  int fd = -1;
  std::string path;
  LBFileIdentity identity;
  FolderDescriptor() = default;
  FolderDescriptor(const FolderDescriptor&) = delete;
  FolderDescriptor& operator=(const FolderDescriptor&) = delete;
  ~FolderDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens the folder that `path` names, links followed (the path is the host's); the reason when
// it cannot.
std::string openNamedFolder(const char* path, FolderDescriptor& folder);
// The path and identity of a folder that may be none (an empty path, no identity).
const std::string& pathOf(const FolderDescriptor* folder);
LBFileIdentity identityOf(const FolderDescriptor* folder);

std::string errorText(int error);
LBFileKind kindOf(mode_t mode);
LBFileIdentity identityOf(const struct stat& info);
// The components of a path, without empty ones and ".".
std::vector<std::string> componentsOf(std::string_view path);

}  // namespace arvel::detail

// The open file's descriptor and what fstat said of it.
struct LBInputFile::Handle {
  int fd = -1;
  bool stream = false;  // read as it comes, not at positions
  std::uint64_t size = 0;
  LBFileIdentity identity;
  ~Handle() {
    if (fd >= 0) ::close(fd);
  }
};

struct LBFolder::Handle : arvel::detail::FolderDescriptor {
  // The folder's absolute path as resolved and, where it differs and holds no "..", as given
  // (made absolute): a path that starts with either lies inside.
  std::vector<std::vector<std::string>> prefixes;
};

// The door's own operations on the classes' insides.
struct LBDoor {
  // Keeps `fd` when fstat says it is a regular file; otherwise closes it and refuses. `stream`:
  // standard input, anything but a folder, read as it comes.
  static LBInputFile regularFile(int fd, bool stream = false);
  static LBInputFile refused(LBOpenRefusal refusal, std::string failure, LBFileKind kind = LBFileKind::Other) {
    return LBInputFile::refused(refusal, std::move(failure), kind);
  }
  using Roots = std::vector<const LBFolder::Handle*>;
  // Opens `relative` beneath roots[root] with `flags` (O_PATH included), links kept inside the
  // roots; -1 with the refusal and its text otherwise.
  static int openBeneath(const Roots& roots, std::size_t root, std::string_view relative, int flags,
                         LBOpenRefusal& refusal, std::string& failure);
  // The same for `path` (absolute, or from the current folder) beneath the first of `folders` it
  // lies in; Outside when it lies in none.
  static int openIn(const std::vector<LBFolder>& folders, std::string_view path, int flags,
                    LBOpenRefusal& refusal, std::string& failure);
};
