#include "LPLineSource.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace arvel::detail {
namespace {

// Carriage returns before the line feed belong to the line end, however many there are.
void dropCarriageReturn(std::string_view& line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

class MemoryLineSource : public LineSource {
 public:
  explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}

  bool next(std::string_view& line) override {
    if (position_ >= bytes_.size()) return false;
    std::size_t end = bytes_.find('\n', position_);
    if (end == std::string_view::npos) end = bytes_.size();
    line = bytes_.substr(position_, end - position_);
    position_ = end + 1;
    dropCarriageReturn(line);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
};

class FileLineSource : public LineSource {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;

  // The file is read with plain read calls into the block: no stdio buffer in between.
  explicit FileLineSource(const std::string& path) : buffer_(new char[kBlock]) {
    do {
      fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    // A folder opens, and its first read fails with EISDIR: no fstat is needed to tell.
    if (fd_ < 0) failure_ = std::strerror(errno);
  }

  ~FileLineSource() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool next(std::string_view& line) override {
    if (fd_ < 0 || !failure_.empty()) return false;
    spill_.clear();
    bool spilling = false;
    for (;;) {
      const char* begin = buffer_.get() + begin_;
      const void* feed = std::memchr(begin, '\n', end_ - begin_);
      if (feed != nullptr || atEnd_) {
        std::size_t length = feed != nullptr
                                 ? static_cast<std::size_t>(static_cast<const char*>(feed) - begin)
                                 : end_ - begin_;
        if (feed == nullptr && !spilling && length == 0) return false;
        if (spilling) {
          spill_.append(begin, length);
          line = spill_;
        } else {
          line = std::string_view(begin, length);
        }
        begin_ += feed != nullptr ? length + 1 : length;
        dropCarriageReturn(line);
        return true;
      }
      // No line feed in what is buffered: keep the partial line and read on. A partial line that
      // fills the buffer moves to the spill string, which grows with the longest line only.
      if (spilling || (begin_ == 0 && end_ == kBlock)) {
        spill_.append(begin, end_ - begin_);
        spilling = true;
        begin_ = end_ = 0;
      } else if (begin_ > 0) {
        std::memmove(buffer_.get(), begin, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      ssize_t got = 0;
      do {
        got = ::read(fd_, buffer_.get() + end_, kBlock - end_);
      } while (got < 0 && errno == EINTR);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
      } else {
        if (got < 0) failure_ = std::strerror(errno != 0 ? errno : EIO);
        atEnd_ = true;
      }
    }
  }

 private:
  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: every file would pay for it
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::string spill_;
};

}  // namespace

std::unique_ptr<LineSource> LineSource::fromMemory(std::string_view bytes) {
  return std::make_unique<MemoryLineSource>(bytes);
}

std::unique_ptr<LineSource> LineSource::fromFile(const std::string& path) {
  return std::make_unique<FileLineSource>(path);
}

}  // namespace arvel::detail
