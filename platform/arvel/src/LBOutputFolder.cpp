#include "arvel/LBOutputFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "LBDoor.h"

namespace {

using arvel::detail::Descriptor;
using arvel::detail::componentsOf;
using arvel::detail::errorText;
using arvel::detail::identityOf;
using arvel::detail::kindOf;

constexpr std::string_view kTemporaryPrefix = ".quillmark-";

int openAt(int fd, const char* name, int flags, mode_t mode = 0) {
  int result = -1;
  do {
    result = ::openat(fd, name, flags | O_CLOEXEC, mode);
  } while (result < 0 && errno == EINTR);
  return result;
}

std::string joined(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  if (name.empty()) return folder;
  std::string path = folder;
  if (path.back() != '/') path += '/';
  return path.append(name);
}

// The first line of a small file of the system (/proc); empty when it cannot be read.
std::string firstLine(const char* file) {
  std::string text;
  std::string failure;
  if (!LBInputFile::openNamed(file).readWhole(64 * 1024, text, failure)) return {};
  return text.substr(0, text.find('\n'));
}

// The start time of a process (field 22 of /proc/<pid>/stat, in clock ticks since boot); empty when
// there is no such process or no /proc.
std::string startTimeOf(const std::string& pid) {
  const std::string stat = firstLine(("/proc/" + pid + "/stat").c_str());
  // The command name, field 2, is in parentheses and may hold blanks and parentheses itself.
  const std::size_t close = stat.rfind(')');
  if (close == std::string::npos) return {};
  std::size_t at = close + 1;
  for (int field = 3; field <= 22; ++field) {
    while (at < stat.size() && stat[at] == ' ') ++at;
    const std::size_t end = stat.find(' ', at);
    if (field == 22) return stat.substr(at, end == std::string::npos ? std::string::npos : end - at);
    if (end == std::string::npos) return {};
    at = end;
  }
  return {};
}

std::string hashText(std::string_view text) {
  // FNV-1a: short names that only need to differ between machines and boots.
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  char out[9];
  std::snprintf(out, sizeof out, "%08x", hash);
  return out;
}

// This process as temporary names carry it: machine (host name and process namespace), boot,
// process id, start time.
struct ProcessIdentity {
  std::string machine;
  std::string boot;
  std::string pid;
  std::string start;  // empty when /proc cannot tell, and then no name is judged
  std::string text;

  static ProcessIdentity current() {
    ProcessIdentity identity;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    char space[64] = {};
    const ssize_t length = ::readlink("/proc/self/ns/pid", space, sizeof space - 1);
    identity.machine = hashText(std::string(host) + "/" + (length > 0 ? std::string(space, static_cast<std::size_t>(length)) : ""));
    identity.boot = hashText(firstLine("/proc/sys/kernel/random/boot_id"));
    identity.pid = std::to_string(::getpid());
    identity.start = startTimeOf("self");
    identity.text = identity.machine + "-" + identity.boot + "-" + identity.pid + "-" +
                    (identity.start.empty() ? "0" : identity.start);
    return identity;
  }
};

// Whether this process's identity is made; a forked child is a process of its own, and makes its
// own (marked in the child by a fork handler), so that a temporary file, made for each output, asks
// neither a lock nor the system.
std::atomic<bool> identityMade{false};

const ProcessIdentity& currentIdentity() {
  static std::mutex mutex;
  static ProcessIdentity identity;
  if (identityMade.load(std::memory_order_acquire)) return identity;
  std::lock_guard<std::mutex> lock(mutex);
  if (!identityMade.load(std::memory_order_relaxed)) {
    static std::once_flag handler;
    std::call_once(handler, [] { ::pthread_atfork(nullptr, nullptr, [] { identityMade.store(false); }); });
    identity = ProcessIdentity::current();
    identityMade.store(true, std::memory_order_release);
  }
  return identity;
}

bool isHex(std::string_view text) {
  return text.size() == 8 && text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

bool isNumber(std::string_view text) {
  return !text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::atomic<std::uint64_t> temporaryCount{0};

}  // namespace

struct LBOutputFolder::Handle : arvel::detail::FolderDescriptor {};

LBNewFile::LBNewFile(LBNewFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

LBNewFile& LBNewFile::operator=(LBNewFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    name_ = std::move(other.name_);
  }
  return *this;
}

LBNewFile::~LBNewFile() {
  close();
}

std::string LBNewFile::write(std::string_view bytes) {
  if (fd_ < 0) return errorText(EBADF);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return errorText(wrote < 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

std::string LBNewFile::setMode(unsigned mode) {
  if (fd_ < 0) return errorText(EBADF);
  return ::fchmod(fd_, static_cast<mode_t>(mode)) == 0 ? std::string() : errorText(errno);
}

std::string LBNewFile::syncData() {
  if (fd_ < 0) return errorText(EBADF);
  return ::fsync(fd_) == 0 ? std::string() : errorText(errno);
}

std::string LBNewFile::close() {
  if (fd_ < 0) return {};
  const int fd = std::exchange(fd_, -1);
  // A failed close may be the first word of a failed write (NFS, quotas).
  return ::close(fd) == 0 || errno == EINTR ? std::string() : errorText(errno);
}

LBOutputFolder::LBOutputFolder() = default;

LBOutputFolder LBOutputFolder::open(const char* path, bool create) {
  LBOutputFolder folder;
  if (path == nullptr || *path == '\0') {
    folder.failure_ = "no path";
    return folder;
  }
  folder.failedPath_ = path;
  if (create) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
      folder.failure_ = error.message();
      return folder;
    }
  }
  auto handle = std::make_shared<Handle>();
  folder.failure_ = arvel::detail::openNamedFolder(path, *handle);
  if (!folder.failure_.empty()) return folder;
  folder.failedPath_.clear();
  folder.handle_ = std::move(handle);
  return folder;
}

const std::string& LBOutputFolder::path() const {
  return arvel::detail::pathOf(handle_.get());
}

LBFileIdentity LBOutputFolder::identity() const {
  return arvel::detail::identityOf(handle_.get());
}

std::string LBOutputFolder::pathOf(std::string_view name) const {
  return joined(path(), name);
}

LBOutputFolder LBOutputFolder::subfolder(std::string_view relative, bool create) const {
  LBOutputFolder folder;
  if (handle_ == nullptr) {
    folder.failure_ = failure_.empty() ? "no folder" : failure_;
    folder.failedPath_ = failedPath_;
    return folder;
  }
  const std::vector<std::string> components = componentsOf(relative);
  if (components.empty()) return *this;
  Descriptor current;
  std::string path = handle_->path;
  for (const std::string& component : components) {
    const int parent = current ? current.get() : handle_->fd;
    path = joined(path, component);
    folder.failedPath_ = path;
    if (component == "..") {
      folder.failure_ = "\"..\" would climb out of the output folder";
      return folder;
    }
    if (create && ::mkdirat(parent, component.c_str(), 0777) != 0 && errno != EEXIST) {
      folder.failure_ = errorText(errno);
      return folder;
    }
    Descriptor next(openAt(parent, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    if (!next) {
      const int error = errno;
      struct stat info {};
      const bool link = ::fstatat(parent, component.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
      folder.failure_ = link ? "it is a link, and links in an output folder are not followed"
                             : errorText(error == ELOOP ? ENOTDIR : error);
      return folder;
    }
    current = std::move(next);
  }
  folder.failedPath_.clear();
  auto handle = std::make_shared<Handle>();
  handle->path = path;
  struct stat info {};
  if (::fstat(current.get(), &info) == 0) handle->identity = identityOf(info);
  handle->fd = current.release();
  folder.handle_ = std::move(handle);
  return folder;
}

std::optional<LBOutputFolder::EntryInfo> LBOutputFolder::entry(std::string_view name) const {
  if (handle_ == nullptr) return std::nullopt;
  struct stat info {};
  if (::fstatat(handle_->fd, std::string(name).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return EntryInfo{kindOf(info.st_mode), identityOf(info), static_cast<unsigned>(info.st_mode & 07777)};
}

LBInputFile LBOutputFolder::openFile(std::string_view name) const {
  if (handle_ == nullptr) return LBDoor::refused(LBOpenRefusal::System, "no folder");
  const int fd = openAt(handle_->fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    const int error = errno;
    return LBDoor::refused(error == ENOENT ? LBOpenRefusal::Missing
                           : error == ELOOP ? LBOpenRefusal::NotRegular
                                            : LBOpenRefusal::System,
                           errorText(error), error == ELOOP ? LBFileKind::Link : LBFileKind::Other);
  }
  return LBDoor::regularFile(fd);
}

LBNewFile LBOutputFolder::createTemporary(std::string& failure) const {
  if (handle_ == nullptr) {
    failure = failure_.empty() ? "no folder" : failure_;
    return {};
  }
  const std::string prefix = std::string(kTemporaryPrefix) + currentIdentity().text + "-";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + std::to_string(temporaryCount++);
    const int fd = openAt(handle_->fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
    if (fd >= 0) return LBNewFile(fd, std::move(name));
    if (errno != EEXIST) {
      failure = errorText(errno);
      return {};
    }
  }
  failure = errorText(EEXIST);
  return {};
}

std::string LBOutputFolder::rename(std::string_view from, std::string_view to) const {
  if (handle_ == nullptr) return "no folder";
  return ::renameat(handle_->fd, std::string(from).c_str(), handle_->fd, std::string(to).c_str()) == 0
             ? std::string()
             : errorText(errno);
}

std::string LBOutputFolder::link(std::string_view from, std::string_view to) const {
  if (handle_ == nullptr) return "no folder";
  if (::linkat(handle_->fd, std::string(from).c_str(), handle_->fd, std::string(to).c_str(), 0) == 0) return {};
  return errno == EEXIST ? "exists" : errorText(errno);
}

std::string LBOutputFolder::remove(std::string_view name) const {
  if (handle_ == nullptr) return "no folder";
  return ::unlinkat(handle_->fd, std::string(name).c_str(), 0) == 0 ? std::string() : errorText(errno);
}

std::string LBOutputFolder::syncEntry(std::string_view name) const {
  if (handle_ == nullptr) return "no folder";
  Descriptor fd(openAt(handle_->fd, std::string(name).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return errorText(errno);
  return ::fsync(fd.get()) == 0 ? std::string() : errorText(errno);
}

std::string LBOutputFolder::sync() const {
  if (handle_ == nullptr) return "no folder";
  // Some file systems cannot sync a folder: nothing more can be done there.
  return ::fsync(handle_->fd) == 0 || errno == EINVAL ? std::string() : errorText(errno);
}

std::string LBOutputFolder::syncFileSystem() const {
  if (handle_ == nullptr) return "no folder";
  return ::syncfs(handle_->fd) == 0 ? std::string() : errorText(errno);
}

std::size_t LBOutputFolder::removeStaleTemporaries() const {
  if (handle_ == nullptr) return 0;
  {
    // Once per folder: a writer that asks for every image it copies must not read the folder each
    // time.
    static std::mutex mutex;
    static std::set<std::pair<std::uint64_t, std::uint64_t>> cleaned;
    std::lock_guard<std::mutex> lock(mutex);
    // A host that writes into ever new folders does not keep them all: one looked at again is
    // looked at in vain, no more.
    if (cleaned.size() >= 65536) cleaned.clear();
    if (!cleaned.emplace(handle_->identity.device, handle_->identity.inode).second) return 0;
  }
  const int fd = openAt(handle_->fd, ".", O_RDONLY | O_DIRECTORY);
  if (fd < 0) return 0;
  DIR* folder = ::fdopendir(fd);
  if (folder == nullptr) {
    ::close(fd);
    return 0;
  }
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::string_view(entry->d_name).starts_with(kTemporaryPrefix) && isStaleTemporary(entry->d_name))
      stale.emplace_back(entry->d_name);
  }
  std::size_t removed = 0;
  for (const std::string& name : stale) removed += ::unlinkat(::dirfd(folder), name.c_str(), 0) == 0 ? 1 : 0;
  ::closedir(folder);
  return removed;
}

const std::string& LBOutputFolder::processIdentity() {
  return currentIdentity().text;
}

bool LBOutputFolder::isStaleTemporary(std::string_view name) {
  if (!name.starts_with(kTemporaryPrefix)) return false;
  name.remove_prefix(kTemporaryPrefix.size());
  // machine-boot-pid-start-count
  std::string_view fields[5];
  for (int i = 0; i < 5; ++i) {
    const std::size_t cut = i < 4 ? name.find('-') : name.size();
    if (cut == std::string_view::npos) return false;
    fields[i] = name.substr(0, cut);
    name.remove_prefix(i < 4 ? cut + 1 : cut);
  }
  if (!isHex(fields[0]) || !isHex(fields[1]) || !isNumber(fields[2]) || !isNumber(fields[3]) || !isNumber(fields[4]))
    return false;
  const ProcessIdentity& self = currentIdentity();
  // Only what this machine's /proc can tell is judged.
  if (self.start.empty() || fields[0] != self.machine) return false;
  // An earlier boot: every process of it is gone.
  if (fields[1] != self.boot) return true;
  if (fields[3] == "0") return false;
  const std::string pid(fields[2]);
  if (pid == self.pid) return fields[3] != self.start;
  const std::string start = startTimeOf(pid);
  if (!start.empty()) return start != fields[3];
  // No start time to read: a process that /proc hides from this user (hidepid) still answers kill.
  int number = 0;
  std::from_chars(pid.data(), pid.data() + pid.size(), number);
  return number > 0 && ::kill(number, 0) != 0 && errno == ESRCH;
}
