#pragma once
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "LPRowSplitter.h"
#include "arvel/LBFolder.h"

namespace arvel::detail {

// Physical lines of an input, one at a time: each line comes without its line feed and without the
// carriage returns right before it; the last line may lack its line feed. A line stays valid until
// the next call, and is followed by at least kLinePadding readable bytes. Line ends are found by the
// splitter in use when the source was made.
class LineSource {
 public:
  virtual ~LineSource() = default;
  virtual bool next(std::string_view& line) = 0;
  const RowSplitter& splitter() const { return *splitter_; }
  // Why the input could not be read; empty while it reads fine.
  const std::string& failure() const { return failure_; }

  static std::unique_ptr<LineSource> fromMemory(std::string_view bytes);
  // A source that reads the file in blocks, so that memory stays bounded by the longest line. A
  // file that is not open is reported as its failure.
  static std::unique_ptr<LineSource> fromFile(LBInputFile file);

 protected:
  std::string failure_;
  const RowSplitter* splitter_ = &rowSplitter();
};

}  // namespace arvel::detail
