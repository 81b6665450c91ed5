#pragma once
// The bytes of an input for the import readers, block by block, from a file or from memory, and the
// physical lines of such an input. Internal to the library: hosts hand the readers a path or a
// memory file.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "arvel/LBFolder.h"

namespace quillmark::import {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next block of bytes; false at the end of the input or after a read failure. A block stays
  // valid until the next call.
  virtual bool next(std::string_view& block) = 0;
  // Why the input could not be read; empty while it reads fine.
  const std::string& failure() const { return failure_; }

  static std::unique_ptr<ByteSource> fromMemory(std::string_view bytes);
  // Reads the file in blocks, so that memory stays bounded whatever its size. The path is opened
  // through the base library's door as a file the host names: only a regular file is read, a FIFO
  // or a device is refused at once.
  static std::unique_ptr<ByteSource> fromFile(const std::string& path);
  // The same for a file opened by the host (beneath an LBFolder, say).
  static std::unique_ptr<ByteSource> fromFile(LBInputFile file);

 protected:
  std::string failure_;
};

// Physical lines: each without its line feed and the carriage returns right before it; the last
// line may lack its line feed. Lines count from 1.
class LineReader {
 public:
  explicit LineReader(ByteSource& source) : source_(source) {}
  // The next line, valid until the next call; false at the end.
  bool next(std::string_view& line);
  int lineNumber() const { return lineNumber_; }
  // Bytes consumed so far, line feeds included.
  std::size_t bytesRead() const { return bytesRead_; }

 private:
  ByteSource& source_;
  std::string_view block_;
  std::string spill_;  // a line that runs over the end of a block
  bool atEnd_ = false;
  int lineNumber_ = 0;
  std::size_t bytesRead_ = 0;
};

}  // namespace quillmark::import
