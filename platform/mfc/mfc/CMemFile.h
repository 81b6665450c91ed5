#pragma once
// A memory file: bytes written in come back unchanged. Stands in for the application framework's
// memory file, of which the readers need only the bytes.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

class CMemFile {
 public:
  CMemFile() = default;
  CMemFile(const void* data, std::size_t size) { Write(data, size); }
  explicit CMemFile(std::string_view text) : bytes_(text) {}

  void Write(const void* data, std::size_t size) {
    if (size == 0) return;
    const char* from = static_cast<const char*>(data);
    if (position_ == bytes_.size()) {
      bytes_.append(from, size);
    } else {
      if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
      std::memcpy(bytes_.data() + position_, from, size);
    }
    position_ += size;
  }

  std::size_t Read(void* out, std::size_t size) {
    std::size_t n = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    if (n > size) n = size;
    if (n != 0) std::memcpy(out, bytes_.data() + position_, n);
    position_ += n;
    return n;
  }

  void SeekToBegin() { position_ = 0; }
  std::size_t GetLength() const { return bytes_.size(); }
  void SetLength(std::size_t size) {
    bytes_.resize(size);
    if (position_ > size) position_ = size;
  }

  // The whole content, independent of the file position.
  std::string_view GetBytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::size_t position_ = 0;
};
