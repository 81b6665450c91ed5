#include "arvel/LBFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "LBDoor.h"

#if __has_include(<linux/openat2.h>)
#include <linux/openat2.h>
#endif

namespace arvel::detail {

std::string errorText(int error) {
  return std::strerror(error != 0 ? error : EIO);
}

LBFileKind kindOf(mode_t mode) {
  if (S_ISREG(mode)) return LBFileKind::File;
  if (S_ISDIR(mode)) return LBFileKind::Folder;
  if (S_ISLNK(mode)) return LBFileKind::Link;
  if (S_ISFIFO(mode)) return LBFileKind::Fifo;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return LBFileKind::Device;
  if (S_ISSOCK(mode)) return LBFileKind::Socket;
  return LBFileKind::Other;
}

std::string openNamedFolder(const char* path, FolderDescriptor& folder) {
  if (path == nullptr || *path == '\0') return "no path";
  do {
    folder.fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  } while (folder.fd < 0 && errno == EINTR);
  if (folder.fd < 0) return errorText(errno);
  folder.path = path;
  struct stat info {};
  if (::fstat(folder.fd, &info) == 0) folder.identity = identityOf(info);
  return {};
}

const std::string& pathOf(const FolderDescriptor* folder) {
  static const std::string none;
  return folder != nullptr ? folder->path : none;
}

LBFileIdentity identityOf(const FolderDescriptor* folder) {
  return folder != nullptr ? folder->identity : LBFileIdentity{};
}

LBFileIdentity identityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::vector<std::string> componentsOf(std::string_view path) {
  std::vector<std::string> components;
  while (!path.empty()) {
    const std::size_t cut = path.find('/');
    const std::string_view part = path.substr(0, cut);
    if (!part.empty() && part != ".") components.emplace_back(part);
    if (cut == std::string_view::npos) break;
    path.remove_prefix(cut + 1);
  }
  return components;
}

}  // namespace arvel::detail

namespace {

using arvel::detail::Descriptor;
using arvel::detail::componentsOf;
using arvel::detail::errorText;
using arvel::detail::identityOf;
using arvel::detail::kindOf;

// Links that lead to links: as many as the kernel follows.
constexpr int kMaxLinks = 40;

const char* kLeadsOut = "a link that leads out of the folder";

std::string kindText(LBFileKind kind) {
  switch (kind) {
    case LBFileKind::Folder:
      return errorText(EISDIR);
    case LBFileKind::Fifo:
      return "not a regular file: a FIFO";
    case LBFileKind::Device:
      return "not a regular file: a device";
    case LBFileKind::Socket:
      return "not a regular file: a socket";
    default:
      return "not a regular file";
  }
}

LBOpenRefusal refusalOf(int error) {
  switch (error) {
    case ENOENT:
    case ENOTDIR:
      return LBOpenRefusal::Missing;
    case ELOOP:
      return LBOpenRefusal::TooManyLinks;
    case EXDEV:
      return LBOpenRefusal::LeadsOut;
    default:
      return LBOpenRefusal::System;
  }
}

int openAt(int fd, const char* name, int flags) {
  int result = -1;
  do {
    result = ::openat(fd, name, flags | O_CLOEXEC);
  } while (result < 0 && errno == EINTR);
  return result;
}

// Whether the kernel has openat2: known only after the first call.
std::atomic<bool> openat2Missing{false};

// openat2 with RESOLVE_BENEATH: -1 with errno, or -2 when the kernel (or a sandbox) does not offer it.
int openat2Beneath(int folder, const char* name, int flags, bool noLinks) {
#if defined(SYS_openat2) && defined(RESOLVE_BENEATH)
  if (openat2Missing.load(std::memory_order_relaxed)) return -2;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS | (noLinks ? RESOLVE_NO_SYMLINKS : 0);
  for (;;) {
    const long fd = ::syscall(SYS_openat2, folder, name, &how, sizeof how);
    if (fd >= 0) return static_cast<int>(fd);
    if (errno == EINTR) continue;
    // A sandbox that forbids the call answers EPERM; an old kernel ENOSYS; one that does not know
    // a flag E2BIG or EINVAL.
    if (errno == ENOSYS || errno == EPERM || errno == E2BIG || errno == EINVAL) {
      openat2Missing = true;
      return -2;
    }
    return -1;
  }
#else
  (void)folder, (void)name, (void)flags, (void)noLinks;
  return -2;
#endif
}

// The part of `components` below one of the folder's prefixes, or false.
bool belowFolder(const LBFolder::Handle& folder, const std::vector<std::string>& components,
                 std::vector<std::string>& rest) {
  for (const std::vector<std::string>& prefix : folder.prefixes) {
    if (components.size() < prefix.size() || !std::equal(prefix.begin(), prefix.end(), components.begin())) continue;
    rest.assign(components.begin() + static_cast<std::ptrdiff_t>(prefix.size()), components.end());
    return true;
  }
  return false;
}

// The first of `roots` that the absolute path lies in, and the part below it.
bool placeOf(const LBDoor::Roots& roots, const std::vector<std::string>& absolute, std::size_t& root,
             std::vector<std::string>& rest) {
  for (std::size_t i = 0; i < roots.size(); ++i) {
    if (belowFolder(*roots[i], absolute, rest)) {
      root = i;
      return true;
    }
  }
  return false;
}

// The lookup by hand: each component opened with O_NOFOLLOW from the folder above it, each link
// read and followed by the rule of the kernel's RESOLVE_BENEATH, except that a place outside the
// current root (an absolute link, ".." above it) is allowed when it lies inside another of the
// roots: the walk goes on from that root. A root's resolved path holds no link, so the place above
// it is its path without the last component.
int walkBeneath(const LBDoor::Roots& roots, std::size_t root, std::string_view relative, int flags,
                LBOpenRefusal& refusal, std::string& failure) {
  const bool wantPath = (flags & O_PATH) != 0;
  std::vector<std::string> pending = componentsOf(relative);
  std::reverse(pending.begin(), pending.end());  // the next component last
  std::vector<Descriptor> entered;               // the folders below the root, in order
  int links = 0;
  auto fail = [&](LBOpenRefusal why, std::string text) {
    refusal = why;
    failure = std::move(text);
    return -1;
  };
  auto failErrno = [&](int error) { return fail(refusalOf(error), errorText(error)); };
  // Goes on from the root that `absolute` lies in, with the components still to walk after it.
  auto moveTo = [&](std::vector<std::string> absolute) {
    absolute.insert(absolute.end(), pending.rbegin(), pending.rend());
    std::vector<std::string> rest;
    if (!placeOf(roots, absolute, root, rest)) return false;
    entered.clear();
    pending.assign(rest.rbegin(), rest.rend());
    return true;
  };
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const int current = entered.empty() ? roots[root]->fd : entered.back().get();
    if (name == "..") {
      if (!entered.empty()) {
        entered.pop_back();
        continue;
      }
      const std::vector<std::vector<std::string>>& prefixes = roots[root]->prefixes;
      if (prefixes.empty() || prefixes.front().empty()) return fail(LBOpenRefusal::LeadsOut, kLeadsOut);
      std::vector<std::string> above = prefixes.front();
      above.pop_back();
      if (!moveTo(std::move(above))) return fail(LBOpenRefusal::LeadsOut, kLeadsOut);
      continue;
    }
    const bool last = pending.empty();
    if (last && !wantPath) {
      const int fd = openAt(current, name.c_str(), flags | O_NOFOLLOW);
      if (fd >= 0) return fd;
      // O_NOFOLLOW meets a link at the end with ELOOP: read it below.
      if (errno != ELOOP) return failErrno(errno);
    }
    Descriptor entry(openAt(current, name.c_str(), O_PATH | O_NOFOLLOW));
    if (!entry) return failErrno(errno);
    struct stat info {};
    if (::fstat(entry.get(), &info) != 0) return failErrno(errno);
    if (S_ISLNK(info.st_mode)) {
      if (++links > kMaxLinks) return failErrno(ELOOP);
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(entry.get(), "", target, sizeof target);
      if (length < 0 || static_cast<std::size_t>(length) >= sizeof target)
        return failErrno(length < 0 ? errno : ENAMETOOLONG);
      const std::string_view text(target, static_cast<std::size_t>(length));
      std::vector<std::string> followed = componentsOf(text);
      if (!text.empty() && text.front() == '/') {
        if (!moveTo(std::move(followed))) return fail(LBOpenRefusal::LeadsOut, kLeadsOut);
        continue;
      }
      pending.insert(pending.end(), followed.rbegin(), followed.rend());
      continue;
    }
    if (last) {
      if (wantPath) return entry.release();
      // Not a link, yet O_NOFOLLOW refused it: it was swapped in between. Look again.
      pending.push_back(name);
      if (++links > kMaxLinks) return failErrno(ELOOP);
      continue;
    }
    if (!S_ISDIR(info.st_mode)) return failErrno(ENOTDIR);
    entered.push_back(std::move(entry));
  }
  // The path was empty, or ended in ".." or in a link to a folder: open the folder reached.
  const int fd = openAt(entered.empty() ? roots[root]->fd : entered.back().get(), ".", flags);
  return fd >= 0 ? fd : failErrno(errno);
}

}  // namespace

int LBDoor::openBeneath(const Roots& roots, std::size_t root, std::string_view relative, int flags,
                        LBOpenRefusal& refusal, std::string& failure) {
  if (!relative.empty() && relative.front() == '/') {
    refusal = LBOpenRefusal::LeadsOut;
    failure = "an absolute path";
    return -1;
  }
  const std::string name(relative.empty() ? "." : relative);
  {
    const int fd = openat2Beneath(roots[root]->fd, name.c_str(), flags, false);
    if (fd >= 0) return fd;
    // EXDEV: a link out, an absolute link (which may name a place inside) or ".." above the folder;
    // EAGAIN: a rename raced the lookup; ELOOP: links to links, or a magic link. The walk tells.
    if (fd == -1 && errno != EXDEV && errno != EAGAIN && errno != ELOOP) {
      refusal = refusalOf(errno);
      failure = errorText(errno);
      return -1;
    }
  }
  return walkBeneath(roots, root, name, flags, refusal, failure);
}

LBInputFile LBDoor::regularFile(int fd, bool stream) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    return refused(LBOpenRefusal::System, errorText(error));
  }
  const bool regular = S_ISREG(info.st_mode);
  if (!regular && (!stream || S_ISDIR(info.st_mode))) {
    ::close(fd);
    return refused(LBOpenRefusal::NotRegular, kindText(kindOf(info.st_mode)), kindOf(info.st_mode));
  }
  auto handle = std::make_shared<LBInputFile::Handle>();
  handle->fd = fd;
  // Standard input is read from where it stands, whatever it is.
  handle->stream = stream;
  handle->size = regular && !stream ? static_cast<std::uint64_t>(info.st_size) : 0;
  handle->identity = identityOf(info);
  return LBInputFile(std::move(handle));
}

LBInputFile::LBInputFile() : failure_("no file"), refusal_(LBOpenRefusal::Missing) {}

LBInputFile::LBInputFile(std::shared_ptr<const Handle> handle) : handle_(std::move(handle)) {}

LBInputFile LBInputFile::refused(LBOpenRefusal refusal, std::string failure, LBFileKind kind) {
  LBInputFile file;
  file.failure_ = std::move(failure);
  file.refusal_ = refusal;
  file.kind_ = kind;
  return file;
}

LBInputFile LBInputFile::openNamed(const char* path) {
  if (path == nullptr || *path == '\0') return refused(LBOpenRefusal::Missing, "no path");
  // O_NONBLOCK: opening a FIFO must not wait for a writer; fstat refuses it right after.
  const int fd = openAt(AT_FDCWD, path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    struct stat info {};
    // A socket cannot be opened at all: say what it is.
    if (error == ENXIO && ::stat(path, &info) == 0)
      return refused(LBOpenRefusal::NotRegular, kindText(kindOf(info.st_mode)), kindOf(info.st_mode));
    return refused(refusalOf(error), errorText(error));
  }
  return LBDoor::regularFile(fd);
}

LBInputFile LBInputFile::standardInput() {
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return refused(LBOpenRefusal::System, errorText(errno));
  return LBDoor::regularFile(fd, true);
}

LBFileIdentity LBInputFile::identity() const {
  return handle_ != nullptr ? handle_->identity : LBFileIdentity{};
}

std::uint64_t LBInputFile::size() const {
  return handle_ != nullptr ? handle_->size : 0;
}

long LBInputFile::read(void* buffer, std::size_t size, std::uint64_t offset) const {
  if (handle_ == nullptr) {
    errno = EBADF;
    return -1;
  }
  for (;;) {
    const ssize_t got = handle_->stream ? ::read(handle_->fd, buffer, size)
                                        : ::pread(handle_->fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    return static_cast<long>(got);
  }
}

bool LBInputFile::readWhole(std::size_t limit, std::string& bytes, std::string& failure) const {
  if (handle_ == nullptr) {
    failure = failure_;
    return false;
  }
  bytes.clear();
  if (!handle_->stream && handle_->size > limit) {
    failure = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  // The size may have changed since the open: read to the end, never beyond the limit.
  bytes.resize(std::min<std::uint64_t>(handle_->size, limit) + 1);
  std::size_t done = 0;
  for (;;) {
    if (done == bytes.size()) {
      if (bytes.size() > limit) {
        failure = "larger than " + std::to_string(limit) + " bytes";
        return false;
      }
      bytes.resize(std::min(limit + 1, bytes.size() * 2));
    }
    const long got = read(bytes.data() + done, bytes.size() - done, done);
    if (got < 0) {
      failure = errorText(errno);
      return false;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  if (done > limit) {
    failure = "larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  bytes.resize(done);
  return true;
}

LBFolder::LBFolder() = default;

LBFolder LBFolder::open(const char* path) {
  LBFolder folder;
  auto handle = std::make_shared<Handle>();
  folder.failure_ = arvel::detail::openNamedFolder(path, *handle);
  if (!folder.failure_.empty()) return folder;
  const int fd = handle->fd;
  // Resolved through the descriptor, so that it is the folder opened.
  char resolved[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(self.c_str(), resolved, sizeof resolved - 1);
  if (length > 0 && resolved[0] == '/') {
    handle->prefixes.push_back(componentsOf(std::string_view(resolved, static_cast<std::size_t>(length))));
  } else if (char* real = ::realpath(path, nullptr)) {
    handle->prefixes.push_back(componentsOf(real));
    std::free(real);
  }
  std::string given = path;
  if (given.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) != nullptr) given = std::string(cwd) + "/" + given;
  }
  std::vector<std::string> components = componentsOf(given);
  if (given.front() == '/' && std::find(components.begin(), components.end(), "..") == components.end() &&
      (handle->prefixes.empty() || handle->prefixes.front() != components)) {
    handle->prefixes.push_back(std::move(components));
  }
  folder.handle_ = std::move(handle);
  return folder;
}

const std::string& LBFolder::path() const {
  return arvel::detail::pathOf(handle_.get());
}

LBFileIdentity LBFolder::identity() const {
  return arvel::detail::identityOf(handle_.get());
}

std::optional<std::string> LBFolder::relativePathOf(std::string_view path) const {
  if (handle_ == nullptr || path.empty()) return std::nullopt;
  std::string absolute(path);
  if (absolute.front() != '/') {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return std::nullopt;
    absolute = std::string(cwd) + "/" + absolute;
  }
  std::vector<std::string> rest;
  if (!belowFolder(*handle_, componentsOf(absolute), rest)) return std::nullopt;
  std::string relative;
  for (const std::string& component : rest) relative.append(relative.empty() ? "" : "/").append(component);
  return relative;
}

namespace {

const char* kOutside = "outside the folders it may be read from";

// An opened descriptor as a file: a regular file, or what it is. ENXIO is what opening a socket
// answers: `kindOf` then says what the name is.
LBInputFile fileOf(int fd, LBOpenRefusal refusal, std::string failure, const std::function<LBFileKind()>& kindOf) {
  if (fd >= 0) return LBDoor::regularFile(fd);
  if (refusal == LBOpenRefusal::System && failure == errorText(ENXIO)) {
    const LBFileKind kind = kindOf();
    if (kind != LBFileKind::Missing) return LBDoor::refused(LBOpenRefusal::NotRegular, kindText(kind), kind);
  }
  return LBDoor::refused(refusal, std::move(failure));
}

LBOpenRefusal probed(int fd, LBOpenRefusal refusal, LBFileKind& kind, std::string& failure) {
  kind = LBFileKind::Missing;
  if (fd < 0) return refusal;
  Descriptor owned(fd);
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    failure = errorText(errno);
    return LBOpenRefusal::System;
  }
  kind = kindOf(info.st_mode);
  return LBOpenRefusal::None;
}

constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_NOCTTY;

// What a listing says an entry is; DT_UNKNOWN is asked again with fstatat.
constexpr std::pair<unsigned char, LBFileKind> kEntryKinds[] = {
    {DT_REG, LBFileKind::File},    {DT_DIR, LBFileKind::Folder},  {DT_LNK, LBFileKind::Link},
    {DT_FIFO, LBFileKind::Fifo},   {DT_CHR, LBFileKind::Device},  {DT_BLK, LBFileKind::Device},
    {DT_SOCK, LBFileKind::Socket},
};

}  // namespace

int LBDoor::openIn(const std::vector<LBFolder>& folders, std::string_view path, int flags, LBOpenRefusal& refusal,
                   std::string& failure) {
  Roots roots;
  for (const LBFolder& folder : folders) {
    if (folder.handle_ != nullptr) roots.push_back(folder.handle_.get());
  }
  for (std::size_t i = 0; i < folders.size(); ++i) {
    if (folders[i].handle_ == nullptr) continue;
    const std::optional<std::string> relative = folders[i].relativePathOf(path);
    if (!relative) continue;
    const std::size_t root = static_cast<std::size_t>(
        std::find(roots.begin(), roots.end(), folders[i].handle_.get()) - roots.begin());
    return openBeneath(roots, root, *relative, flags, refusal, failure);
  }
  refusal = LBOpenRefusal::Outside;
  failure = kOutside;
  return -1;
}

LBInputFile LBFolder::openFile(std::string_view relative) const {
  if (handle_ == nullptr) return LBDoor::refused(LBOpenRefusal::System, failure_.empty() ? "no folder" : failure_);
  LBOpenRefusal refusal = LBOpenRefusal::None;
  std::string failure;
  const int fd = LBDoor::openBeneath({handle_.get()}, 0, relative, kReadFlags, refusal, failure);
  return fileOf(fd, refusal, std::move(failure), [&] {
    LBFileKind kind = LBFileKind::Missing;
    std::string ignored;
    probe(relative, kind, ignored);
    return kind;
  });
}

LBOpenRefusal LBFolder::probe(std::string_view relative, LBFileKind& kind, std::string& failure) const {
  if (handle_ == nullptr) {
    kind = LBFileKind::Missing;
    failure = "no folder";
    return LBOpenRefusal::System;
  }
  LBOpenRefusal refusal = LBOpenRefusal::None;
  const int fd = LBDoor::openBeneath({handle_.get()}, 0, relative, O_PATH, refusal, failure);
  return probed(fd, refusal, kind, failure);
}

LBInputFile LBFolder::openIn(const std::vector<LBFolder>& folders, std::string_view path) {
  LBOpenRefusal refusal = LBOpenRefusal::None;
  std::string failure;
  const int fd = LBDoor::openIn(folders, path, kReadFlags, refusal, failure);
  return fileOf(fd, refusal, std::move(failure), [&] {
    LBFileKind kind = LBFileKind::Missing;
    std::string ignored;
    probeIn(folders, path, kind, ignored);
    return kind;
  });
}

LBOpenRefusal LBFolder::probeIn(const std::vector<LBFolder>& folders, std::string_view path, LBFileKind& kind,
                                std::string& failure) {
  LBOpenRefusal refusal = LBOpenRefusal::None;
  const int fd = LBDoor::openIn(folders, path, O_PATH, refusal, failure);
  return probed(fd, refusal, kind, failure);
}

bool LBFolder::list(std::string_view relative, std::vector<Entry>& entries, std::string& failure) const {
  entries.clear();
  if (handle_ == nullptr) {
    failure = failure_.empty() ? "no folder" : failure_;
    return false;
  }
  // No link is followed on the way: the walk never enters a folder through a link.
  const std::string name(relative.empty() ? "." : relative);
  int fd = openat2Beneath(handle_->fd, name.c_str(), O_RDONLY | O_DIRECTORY, true);
  if (fd == -2) {
    Descriptor current(openAt(handle_->fd, ".", O_RDONLY | O_DIRECTORY));
    for (const std::string& component : componentsOf(name)) {
      if (!current) break;
      if (component == "..") {
        current.reset();
        errno = EXDEV;
        break;
      }
      current.reset(openAt(current.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    }
    fd = current.release();
  }
  if (fd < 0) {
    failure = errno == ELOOP || errno == EXDEV ? std::string("a link, which is not followed") : errorText(errno);
    return false;
  }
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    failure = errorText(errno);
    ::close(fd);
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view entryName = entry->d_name;
    if (entryName == "." || entryName == "..") continue;
    Entry found{std::string(entryName), LBFileKind::Missing, {}};
    for (const auto& [type, kind] : kEntryKinds) {
      if (entry->d_type == type) found.kind = kind;
    }
    if (found.kind == LBFileKind::Missing || found.kind == LBFileKind::Folder) {
      // Folders need their identity; other file systems do not say what an entry is.
      struct stat info {};
      if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0) {
        found.kind = kindOf(info.st_mode);
        found.identity = identityOf(info);
      } else {
        found.kind = LBFileKind::Missing;  // gone since it was listed
      }
    }
    entries.push_back(std::move(found));
    errno = 0;
  }
  const int error = errno;
  ::closedir(folder);
  if (error != 0) {
    failure = errorText(error);
    return false;
  }
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return true;
}
