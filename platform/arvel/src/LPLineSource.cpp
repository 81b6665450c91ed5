#include "LPLineSource.h"

#include <cerrno>
#include <cstring>

namespace arvel::detail {
namespace {

// Carriage returns before the line feed belong to the line end, however many there are.
void dropCarriageReturn(std::string_view& line) {
  while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
}

// The line feeds ahead of the line being read, found many at a time: one call of the splitter
// serves many lines. What lies before `scanned` has been looked at; its line feeds wait in the queue.
class FeedQueue {
 public:
  // The line up to the next line feed found already, which lies in the bytes at `base` from
  // `position` on; false when none is found yet. `position` moves beyond the line feed.
  bool takeLine(const char* base, std::size_t& position, std::string_view& line) {
    if (at_ == count_) return false;
    const char* begin = base + position;
    line = std::string_view(begin, static_cast<std::size_t>(queue_[at_++] - begin));
    position += line.size() + 1;
    dropCarriageReturn(line);
    return true;
  }
  // The first line feed in [from, end), or end. `from` is where the last line handed out ended.
  const char* next(const RowSplitter& splitter, const char* from, const char* end) {
    if (at_ < count_) return queue_[at_++];
    const char* scan = scanned_ != nullptr && scanned_ > from ? scanned_ : from;
    if (scan >= end) return end;
    count_ = splitter.findLineFeeds(scan, end, queue_, kQueue);
    at_ = 0;
    scanned_ = count_ == kQueue ? queue_[kQueue - 1] + 1 : end;
    return count_ > 0 ? queue_[at_++] : end;
  }
  // The bytes moved (the queue is empty then): what was looked at lies `by` bytes earlier, or is
  // gone when `by` is not given.
  void moved(std::size_t by) { scanned_ = scanned_ != nullptr ? scanned_ - by : nullptr; }
  void forget() { scanned_ = nullptr; }

 private:
  static constexpr std::size_t kQueue = 32;
  const char* queue_[kQueue];
  std::size_t at_ = 0;
  std::size_t count_ = 0;
  const char* scanned_ = nullptr;
};

class MemoryLineSource : public LineSource {
 public:
  explicit MemoryLineSource(std::string_view bytes) : bytes_(bytes) {}

  // Lines that end at least kLinePadding bytes before the end are handed where they lie; what is
  // left after the last of them is copied once, with padding after it.
  bool next(std::string_view& line) override {
    // Most lines come with their line feed found already.
    if (feeds_.takeLine(bytes_.data(), position_, line)) return true;
    if (position_ >= bytes_.size()) return false;
    const char* const data = bytes_.data();
    if (tail_.empty() && bytes_.size() - position_ > kLinePadding) {
      const char* limit = data + bytes_.size() - kLinePadding;
      const char* feed = feeds_.next(*splitter_, data + position_, limit);
      if (feed != limit) {
        line = std::string_view(data + position_, static_cast<std::size_t>(feed - (data + position_)));
        position_ = static_cast<std::size_t>(feed - data) + 1;
        dropCarriageReturn(line);
        return true;
      }
    }
    if (tail_.empty()) {
      tail_.assign(data + position_, bytes_.size() - position_);
      tail_.append(kLinePadding, '\0');
      bytes_ = std::string_view(tail_.data(), tail_.size() - kLinePadding);
      position_ = 0;
      feeds_.forget();
    }
    const char* const tail = bytes_.data();
    const char* end = tail + bytes_.size();
    const char* feed = feeds_.next(*splitter_, tail + position_, end);
    line = std::string_view(tail + position_, static_cast<std::size_t>(feed - (tail + position_)));
    position_ = static_cast<std::size_t>(feed - tail) + 1;
    dropCarriageReturn(line);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t position_ = 0;
  std::string tail_;
  FeedQueue feeds_;
};

class FileLineSource : public LineSource {
 public:
  static constexpr std::size_t kBlock = 64 * 1024;
  // The bytes read into the block; after them, kLinePadding bytes that lines may be followed by.
  static constexpr std::size_t kFill = kBlock - kLinePadding;

  // The file is read with plain read calls into the block: no stdio buffer in between. It was opened,
  // and found to be a regular file (or standard input), by the door.
  explicit FileLineSource(LBInputFile file) : file_(std::move(file)), buffer_(new char[kBlock]) {
    if (!file_.isOpen()) failure_ = file_.failure();
  }

  bool next(std::string_view& line) override {
    // Most lines lie whole in the block, with their line feed found already.
    if (feeds_.takeLine(buffer_.get(), begin_, line)) return true;
    return readOn(line);
  }

 private:
  // The line when its line feed is not found yet: found in what is buffered, or after reading on.
  __attribute__((noinline)) bool readOn(std::string_view& line) {
    if (!file_.isOpen() || !failure_.empty()) return false;
    spill_.clear();
    bool spilling = false;
    for (;;) {
      const char* begin = buffer_.get() + begin_;
      const char* const end = buffer_.get() + end_;
      const char* feed = feeds_.next(*splitter_, begin, end);
      if (feed != end || atEnd_) {
        const auto length = static_cast<std::size_t>(feed - begin);
        if (feed == end && !spilling && length == 0) return false;
        if (spilling) {
          spill_.append(begin, length);
          spill_.append(kLinePadding, '\0');
          line = std::string_view(spill_.data(), spill_.size() - kLinePadding);
        } else {
          line = std::string_view(begin, length);
        }
        begin_ += feed != end ? length + 1 : length;
        dropCarriageReturn(line);
        return true;
      }
      // No line feed in what is buffered: keep the partial line and read on. A partial line that
      // fills the buffer moves to the spill string, which grows with the longest line only.
      if (spilling || (begin_ == 0 && end_ == kFill)) {
        spill_.append(begin, end_ - begin_);
        spilling = true;
        begin_ = end_ = 0;
        feeds_.forget();
      } else if (begin_ > 0) {
        std::memmove(buffer_.get(), begin, end_ - begin_);
        feeds_.moved(begin_);
        end_ -= begin_;
        begin_ = 0;
      }
      const std::size_t asked = kFill - end_;
      const long got = file_.read(buffer_.get() + end_, asked, offset_);
      if (got > 0) {
        end_ += static_cast<std::size_t>(got);
        offset_ += static_cast<std::uint64_t>(got);
        // A regular file gives fewer bytes than asked only at its end: where that is the size it
        // had when opened, no read is needed to learn it (a file that grew since gives more).
        if (static_cast<std::size_t>(got) < asked && file_.size() > 0 && offset_ == file_.size()) atEnd_ = true;
      } else {
        if (got < 0) failure_ = std::strerror(errno != 0 ? errno : EIO);
        atEnd_ = true;
      }
      // What follows the bytes read is looked at, never used: it is zeros rather than leftovers.
      std::memset(buffer_.get() + end_, 0, kLinePadding);
    }
  }

  LBInputFile file_;
  std::uint64_t offset_ = 0;
  std::unique_ptr<char[]> buffer_;  // not zero-filled: every file would pay for it
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool atEnd_ = false;
  std::string spill_;
  FeedQueue feeds_;
};

}  // namespace

std::unique_ptr<LineSource> LineSource::fromMemory(std::string_view bytes) {
  return std::make_unique<MemoryLineSource>(bytes);
}

std::unique_ptr<LineSource> LineSource::fromFile(LBInputFile file) {
  return std::make_unique<FileLineSource>(std::move(file));
}

}  // namespace arvel::detail
