#include "ToolOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "Interrupts.h"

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

void reportFailure(const std::filesystem::path& file, std::string_view message) {
  std::fprintf(stderr, "quillmark: %s: %.*s\n", file.c_str(), static_cast<int>(message.size()),
               message.data());
}

void reportUsageError(std::string_view message) {
  std::fprintf(stderr, "quillmark: %.*s\n", static_cast<int>(message.size()), message.data());
}

void reportDiagnostics(const std::filesystem::path& file, const LACssDiagnostics& diagnostics) {
  for (const LACssDiagnostic& diagnostic : diagnostics.list()) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), static_cast<int>(diagnostic.line),
                 LACssProblemMessage(diagnostic.problem));
  }
}

std::string writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  const std::filesystem::path folder = target.parent_path();
  std::string temporary =
      (folder.empty() ? std::filesystem::path(kTemporaryName) : folder / kTemporaryName).string();
  std::optional<TemporaryFile> registration;
  int fd = -1;
  {
    SignalsHeld held;
    fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    registration.emplace(temporary);
  }
  std::string failure = writeAll(fd, content);
  // A replaced file keeps its mode; a new one gets what a newly created file would have.
  struct stat existing {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &existing) == 0) {
    mode = existing.st_mode & 07777;
  } else {
    const mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (failure.empty() && fchmod(fd, mode) != 0) failure = std::strerror(errno);
  if (failure.empty() && fsync(fd) != 0) failure = std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  SignalsHeld held;
  if (failure.empty() && std::rename(temporary.c_str(), target.c_str()) != 0) failure = std::strerror(errno);
  if (!failure.empty()) ::unlink(temporary.c_str());
  registration.reset();
  return failure;
}

std::string writeStandardOutput(std::string_view content) {
  std::fflush(stdout);
  std::string failure = writeAll(STDOUT_FILENO, content);
  return failure;
}

}  // namespace quillmark::tool
