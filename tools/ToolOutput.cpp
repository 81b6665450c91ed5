#include "ToolOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillmark::tool {

void reportFailure(const std::filesystem::path& file, std::string_view message) {
  std::fprintf(stderr, "quillmark: %s: %.*s\n", file.c_str(), static_cast<int>(message.size()),
               message.data());
}

void reportDiagnostics(const std::filesystem::path& file, const LACssDiagnostics& diagnostics) {
  for (const LACssDiagnostic& diagnostic : diagnostics.list()) {
    std::fprintf(stderr, "%s:%d: %s\n", file.c_str(), static_cast<int>(diagnostic.line),
                 LACssProblemMessage(diagnostic.problem));
  }
}

std::string writeFileAtomically(const std::filesystem::path& target, std::string_view content) {
  std::filesystem::path folder = target.parent_path();
  std::string hidden(".");
  hidden.append(target.filename().string()).append(".XXXXXX");
  std::string pattern = (folder / hidden).string();
  int fd = mkstemp(pattern.data());
  if (fd < 0) return std::strerror(errno);
  std::string failure;
  for (std::size_t done = 0; done < content.size() && failure.empty();) {
    ssize_t wrote = ::write(fd, content.data() + done, content.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      failure = std::strerror(errno != 0 ? errno : EIO);
    } else {
      done += static_cast<std::size_t>(wrote);
    }
  }
  // The file gets the permissions a newly created file would have.
  mode_t mask = umask(0);
  umask(mask);
  if (failure.empty() && fchmod(fd, 0666 & ~mask) != 0) failure = std::strerror(errno);
  if (failure.empty() && fsync(fd) != 0) failure = std::strerror(errno);
  if (::close(fd) != 0 && failure.empty()) failure = std::strerror(errno);
  if (failure.empty() && std::rename(pattern.c_str(), target.c_str()) != 0) failure = std::strerror(errno);
  if (!failure.empty()) std::remove(pattern.c_str());
  return failure;
}

}  // namespace quillmark::tool
