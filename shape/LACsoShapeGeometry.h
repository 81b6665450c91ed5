#pragma once
// The arithmetic of a template's comment text: its box and its rotation. Kept apart so that tests
// reach values (NaN, infinities, the ends of the range) that no template can spell.
#include <cstdint>
#include <limits>

#include "arvel/LBString.h"

namespace quillmark::shape {

inline int saturated(std::int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

struct CommentBox {
  int x1, y1, x2, y2;
};

// The box of a text of `length` characters and size `size` at (x, y). Horizontal text (rotation
// exactly 0 or 180) extends to the right of x, any other rotation downward from y. Computed in 64
// bits and saturated, so that no length or size overflows.
inline CommentBox commentBox(std::int64_t length, int size, int x, int y, double rotation) {
  const std::int64_t s = size;
  const std::int64_t h = s / 2;  // truncated toward zero
  const std::int64_t extent = length * s;
  if (rotation == 0.0 || rotation == 180.0) {
    return {saturated(x - 2LL), saturated(y + h + 2), saturated(x + extent + 2), saturated(y + h - s - 2)};
  }
  return {saturated(x - h - 2), saturated(y + 2LL), saturated(x + s - h + 2), saturated(y - extent - 2)};
}

struct CommentTurn {
  int degrees;       // the rotation, once raised by 360 when negative
  int quarterTurns;  // that rotation divided by 90, truncated toward zero
};

// NaN gives 0 and 0; values beyond the integer range saturate.
inline CommentTurn commentTurn(double rotation) {
  if (rotation < 0) rotation += 360;
  return {arvel::toInt32Truncated(rotation), arvel::toInt32Truncated(rotation / 90.0)};
}

}  // namespace quillmark::shape
