#include "LPLineSource.h"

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

  // The file is read with plain read calls into the block: no stdio buffer in between. It was opened,
  // and found to be a regular file (or standard input), by the door.
  explicit FileLineSource(LBInputFile file) : file_(std::move(file)), buffer_(new char[kBlock]) {
    if (!file_.isOpen()) failure_ = file_.failure();
  }

  bool next(std::string_view& line) override {
    if (!file_.isOpen() || !failure_.empty()) return false;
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
      const long got = file_.read(buffer_.get() + end_, kBlock - end_, offset_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        offset_ += static_cast<std::uint64_t>(got);
      } else {
        if (got < 0) failure_ = std::strerror(errno != 0 ? errno : EIO);
        atEnd_ = true;
      }
    }
  }

 private:
  LBInputFile file_;
  std::uint64_t offset_ = 0;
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

std::unique_ptr<LineSource> LineSource::fromFile(LBInputFile file) {
  return std::make_unique<FileLineSource>(std::move(file));
}

}  // namespace arvel::detail
