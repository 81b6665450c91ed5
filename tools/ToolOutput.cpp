#include "ToolOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "Interrupts.h"
#include "arvel/LBFile.h"

namespace quillmark::tool {
namespace {

// Hidden, and short enough that a target of any length has room beside it.
constexpr char kTemporaryName[] = ".quillmark.XXXXXX";

std::string writeAll(int fd, std::string_view content) {
  for (std::size_t done = 0; done < content.size();) {
    ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return std::strerror(wrote < 0 && errno != 0 ? errno : EIO);
    done += static_cast<std::size_t>(wrote);
  }
  return {};
}

}  // namespace

std::string diagnosticLine(const std::filesystem::path& file, const LACssDiagnostic& diagnostic) {
  std::string text = file.native();
  if (diagnostic.line > 0) text.append(":").append(std::to_string(diagnostic.line));
  return text.append(": ").append(LACssDiagnosticText(diagnostic)).append("\n");
}

void FileReport::out(std::string_view text) {
  chunks_.push_back({false, std::string(text)});
}

void FileReport::err(std::string_view text) {
  chunks_.push_back({true, std::string(text)});
}

void FileReport::failure(const std::filesystem::path& file, std::string_view message) {
  note(file, message);
  failed = true;
}

void FileReport::note(const std::filesystem::path& file, std::string_view message) {
  std::string line = "quillmark: ";
  line.append(file.native()).append(": ").append(message).append("\n");
  err(line);
}

void FileReport::count(const LACssDiagnostics& diagnostics) {
  for (const LACssDiagnostic& diagnostic : diagnostics.list())
    ++problems[LACssProblemCode(diagnostic.problem)];
}

void FileReport::diagnostics(const std::filesystem::path& file, const LACssDiagnostics& diagnostics) {
  count(diagnostics);
  for (const LACssDiagnostic& diagnostic : diagnostics.list()) {
    err(diagnosticLine(file, diagnostic));
  }
}

void FileReport::print() const {
  for (const Chunk& chunk : chunks_) {
    // Standard error is unbuffered: what went to standard output before it goes out first.
    if (chunk.toError) std::fflush(stdout);
    std::fwrite(chunk.text.data(), 1, chunk.text.size(), chunk.toError ? stderr : stdout);
  }
  std::fflush(stdout);
}

void reportDiagnostics(const std::filesystem::path& file, const LACssDiagnostics& diagnostics) {
  for (const LACssDiagnostic& diagnostic : diagnostics.list()) {
    const std::string line = diagnosticLine(file, diagnostic);
    std::fwrite(line.data(), 1, line.size(), stderr);
  }
}

void reportFailure(const std::filesystem::path& file, std::string_view message) {
  std::fprintf(stderr, "quillmark: %s: %.*s\n", file.c_str(), static_cast<int>(message.size()),
               message.data());
}

void reportUsageError(std::string_view message) {
  std::fprintf(stderr, "quillmark: %.*s\n", static_cast<int>(message.size()), message.data());
}

PreparedFile PreparedFile::write(const std::filesystem::path& target, std::string_view content) {
  PreparedFile file;
  file.target_ = target;
  const std::filesystem::path folder = target.parent_path();
  std::string temporary =
      (folder.empty() ? std::filesystem::path(kTemporaryName) : folder / kTemporaryName).string();
  int fd = -1;
  {
    SignalsHeld held;
    fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      file.failure_ = std::strerror(errno);
      return file;
    }
    file.registration_ = std::make_unique<TemporaryFile>(temporary);
    file.temporary_ = temporary;
  }
  std::string failure = writeAll(fd, content);
  // A replaced file keeps its mode; a new one gets what a newly created file would have.
  struct stat existing {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    mode = static_cast<mode_t>(LBFile::newFileMode());
  }
  if (failure.empty() && fchmod(fd, mode) != 0) failure = std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (!failure.empty()) {
    file.discard();
    file.failure_ = failure;
  }
  return file;
}

PreparedFile::PreparedFile(PreparedFile&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::exchange(other.temporary_, std::string())),
      registration_(std::move(other.registration_)),
      failure_(std::move(other.failure_)) {}

PreparedFile::~PreparedFile() {
  discard();
}

void PreparedFile::discard() {
  if (temporary_.empty()) return;
  SignalsHeld held;
  ::unlink(temporary_.c_str());
  registration_.reset();
  temporary_.clear();
}

std::string PreparedFile::syncData() {
  if (temporary_.empty()) return failure_;
  const int fd = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
  std::string failure;
  if (fd < 0 || fsync(fd) != 0) failure = std::strerror(errno);
  if (fd >= 0) ::close(fd);
  return failure;
}

std::string PreparedFile::publish() {
  if (temporary_.empty()) return failure_.empty() ? "nothing to publish" : failure_;
  SignalsHeld held;
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) {
    const std::string failure = std::strerror(errno);
    discard();
    return failure;
  }
  registration_.reset();
  temporary_.clear();
  return {};
}

std::string writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  PreparedFile file = PreparedFile::write(target, content);
  std::string failure = file.failure();
  if (failure.empty()) failure = file.syncData();
  if (failure.empty()) failure = file.publish();
  return failure;
}

std::string writeStandardOutput(std::string_view content) {
  std::fflush(stdout);
  std::string failure = writeAll(STDOUT_FILENO, content);
  return failure;
}

}  // namespace quillmark::tool
