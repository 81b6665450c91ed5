#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "arvel/LBObject.h"

// A text with value semantics. Positions count from 0. Operations that take a flag named
// `caseSensitive` compare letters exactly when it is true and ignore ASCII case when it is false.
class ARVEL_API LBString : public LBObject {
 public:
  LBString() = default;
  LBString(const char* text) : text_(text != nullptr ? text : "") {}  // NOLINT: implicit by design
  LBString(const char* text, std::size_t length) : text_(text, length) {}
  explicit LBString(std::string_view text) : text_(text) {}
  explicit LBString(std::string text) : text_(std::move(text)) {}
  LBString(const LBString&) = default;
  LBString(LBString&&) noexcept = default;
  LBString& operator=(const LBString&) = default;
  LBString& operator=(LBString&&) noexcept = default;
  LBString& operator=(const char* text);
  LBString& operator=(std::string_view text);
  ~LBString() override = default;

  LB_DECLARE_CLASS_NAME();

  int getLength() const { return static_cast<int>(text_.size()); }
  bool isEmpty() const { return text_.empty(); }
  const char* getBuffer() const { return text_.c_str(); }
  char getAt(int position) const;
  const std::string& str() const { return text_; }
  std::string& str() { return text_; }
  std::string_view view() const { return text_; }

  // Copies positions `from` to `to`, both included, into `out` (which may be this string) and
  // returns `out`. Positions are clipped to the text; an empty range gives an empty text.
  LBString& substring(int from, int to, LBString& out) const;
  // Copies the first `count` characters into `out` (which may be this string).
  LBString& left(int count, LBString& out) const;

  // Position of the first (last) occurrence of `what`, or -1.
  int find(const char* what, bool caseSensitive = true, int start = 0) const;
  int reverseFind(const char* what, bool caseSensitive = true) const;
  // With `skipLeadingBlanks`, white space before the prefix is passed over.
  bool startsWith(const char* prefix, bool caseSensitive = true, bool skipLeadingBlanks = false) const;
  bool endsWith(const char* suffix, bool caseSensitive = true) const;

  // 0 for equal texts, otherwise the sign of the first difference.
  int compare(const char* other) const;
  // The same ignoring ASCII case; with `trimmed`, leading and trailing white space of both texts
  // is left out of the comparison.
  int compareNoCase(const char* other, bool trimmed = false) const;
  bool operator==(const LBString& other) const { return text_ == other.text_; }
  bool operator==(const char* other) const { return compare(other) == 0; }
  bool operator==(std::string_view other) const { return view() == other; }

  // Replaces every occurrence of `what` by `with`, scanning left to right without rescanning what was
  // inserted; returns the number of replacements. An empty `what` replaces nothing.
  int replace(const char* what, const char* with, bool caseSensitive = true);
  // Replaces the text by the printf-style result and returns the string. An argument may be this
  // string's own buffer.
  LBString& format(const char* templateText, ...) ARVEL_PRINTF(2, 3);

  // In place: leading and trailing white space removed; ASCII letters upper- or lower-cased;
  // emptied; every occurrence of `quote` removed.
  LBString& trim();
  LBString& upperCase();
  LBString& lowerCase();
  LBString& empty() {
    text_.clear();
    return *this;
  }
  LBString& stripQuotes(char quote);

  LBString& append(const char* text);
  LBString& append(const LBString& text);
  LBString& append(std::string_view text);
  LBString& append(char c);
  LBString& assign(std::string_view text) {
    text_.assign(text.data(), text.size());
    return *this;
  }

  // atoi: optional leading white space and sign, then decimal digits up to the first other character;
  // no digits give 0. Values outside the 32-bit range saturate.
  std::int32_t toInt() const;
  // atof, independent of the C locale: optional white space and sign, then a decimal or hexadecimal
  // number, "inf" or "nan", up to the first character that does not belong to it; nothing gives 0.
  double toDouble() const;

  LBString* toString(LBString* out) const override;
  LBObject* clone() const override;

 private:
  std::string text_;
};

namespace arvel {
// atoi and atof of Arvel, on any characters.
ARVEL_API std::int32_t parseInt(std::string_view text);
ARVEL_API double parseReal(std::string_view text);

namespace detail {

// Up to eight bytes of a text, the first in the lowest byte, the bytes above them zero. Only the
// text's own bytes are read.
inline std::uint64_t loadShort(const char* text, std::size_t count) {
  if (count >= 4) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    std::memcpy(&low, text, 4);
    std::memcpy(&high, text + count - 4, 4);
    return low | (std::uint64_t{high} << (8 * (count - 4)));
  }
  const auto byte = [text](std::size_t at) { return std::uint64_t{static_cast<unsigned char>(text[at])}; };
  return byte(0) | (byte(count / 2) << (8 * (count / 2))) | (byte(count - 1) << (8 * (count - 1)));
}

// The value of the first `count` (1 to 8) bytes of `bytes` (the first byte lowest) as decimal
// digits, found eight at a time: the digits move to the top, behind leading zeros, and the bytes
// after them drop out. False when one of them is no digit.
inline bool digitsValue(std::uint64_t bytes, std::size_t count, std::uint32_t& value) {
  constexpr std::uint64_t kZeros = 0x3030303030303030;
  const std::uint64_t digits = (bytes << (8 * (8 - count))) | (kZeros >> (8 * count - 1) >> 1);
  const std::uint64_t v = digits - kZeros;
  if ((((digits + 0x4646464646464646) | v) & 0x8080808080808080) != 0) return false;
  const std::uint64_t pairs = v * 10 + (v >> 8);
  value = static_cast<std::uint32_t>((((pairs & 0x000000FF000000FF) * (100 + (1000000ULL << 32))) +
                                      (((pairs >> 16) & 0x000000FF000000FF) * (1 + (10000ULL << 32)))) >>
                                     32);
  return true;
}

constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};

// parseRealToken from `i` on, the sign behind it: up to ten digits and points.
inline double parseShortRealToken(std::string_view text, std::size_t i) {
  const std::size_t n = text.size();
  std::int64_t digits = 0;
  int count = 0;
  int fraction = -1;
  for (; i < n; ++i) {
    const char c = text[i];
    const unsigned digit = static_cast<unsigned char>(c) - unsigned{'0'};
    if (digit <= 9) {
      digits = digits * 10 + digit;
      ++count;
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      return parseReal(text);
    }
  }
  if (count == 0) return parseReal(text);
  const double value = static_cast<double>(digits) / kPowersOfTen[fraction > 0 ? fraction : 0];
  return text[0] == '-' ? -value : value;
}

}  // namespace detail

// The same for the tokens that rows are mostly made of, without a call: an optional minus and up to
// nine digits (integers eight at a time, without a loop over the digits), and for reals at most one
// point among ten characters. Anything else goes to the full conversion. With `padded`, an
// integer's text is followed by at least eight readable bytes (whatever they hold), so that its
// digits are read in one load.
inline std::int32_t parseIntToken(std::string_view text, bool padded = false) {
  const std::size_t n = text.size();
  const bool negative = n > 0 && text[0] == '-';
  const std::size_t count = n - (negative ? 1 : 0);
  const char* digits = text.data() + (negative ? 1 : 0);
  std::uint32_t value = 0;
  if (count == 1) {
    // A single digit, the most common number of all.
    value = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
    if (value > 9) return parseInt(text);
  } else if (count - 2 <= 6) {
    std::uint64_t bytes = 0;
    if (padded) {
      std::memcpy(&bytes, digits, 8);
    } else {
      bytes = detail::loadShort(digits, count);
    }
    if (!detail::digitsValue(bytes, count, value)) return parseInt(text);
  } else if (count == 9) {
    const unsigned first = static_cast<unsigned char>(digits[0]) - unsigned{'0'};
    if (first > 9 || !detail::digitsValue(detail::loadShort(digits + 1, 8), 8, value)) return parseInt(text);
    value += first * 100000000u;
  } else {
    return parseInt(text);
  }
  const auto magnitude = static_cast<std::int32_t>(value);
  return negative ? -magnitude : magnitude;
}

// Reals a digit at a time: their tokens ("0.00", "90.00", "22") were measured to convert faster so
// than eight digits at a time with the point taken out.
inline double parseRealToken(std::string_view text) {
  const std::size_t n = text.size();
  const std::size_t i = n > 0 && text[0] == '-' ? 1 : 0;
  if (n == i || n - i > 10) return parseReal(text);
  return detail::parseShortRealToken(text, i);
}

// A real converted to a 32-bit integer without undefined behaviour: NaN gives 0, values beyond the
// range saturate. `toInt32Truncated` drops the fraction, `toInt32Rounded` rounds half away from zero.
inline std::int32_t toInt32Truncated(double value) {
  if (value != value) return 0;
  if (value >= 2147483647.0) return INT32_MAX;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<std::int32_t>(value);
}
// Half away from zero, as std::round, without its call: in range, a real less its truncation is
// exact, so comparing that fraction with a half decides.
inline std::int32_t toInt32Rounded(double value) {
  if (!(value > -2147483648.5 && value < 2147483647.5)) return toInt32Truncated(value);
  const auto truncated = static_cast<std::int64_t>(value);
  const double fraction = value - static_cast<double>(truncated);
  return static_cast<std::int32_t>(truncated + (fraction >= 0.5 ? 1 : 0) - (fraction <= -0.5 ? 1 : 0));
}
ARVEL_API bool equalsNoCase(std::string_view a, std::string_view b);
inline bool isWhiteSpace(char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}
// The text without leading and trailing white space, as LBString::trim leaves it.
inline std::string_view trimmedView(std::string_view text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && isWhiteSpace(text[begin])) ++begin;
  while (end > begin && isWhiteSpace(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}
}  // namespace arvel
