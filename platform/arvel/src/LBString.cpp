#include "arvel/LBString.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace arvel {

namespace {

// Independent of the locale: bytes outside A to Z, including those of UTF-8 sequences, come back
// unchanged.
char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
char upperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Both texts must hold at least n characters, since nothing is checked here; the callers compare
// lengths first.
bool sameChars(const char* a, const char* b, std::size_t n, bool caseSensitive) {
  if (caseSensitive) return std::memcmp(a, b, n) == 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  }
  return true;
}

std::size_t skipWhiteSpace(std::string_view text, std::size_t i) {
  while (i < text.size() && isWhiteSpace(text[i])) ++i;
  return i;
}

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
bool isHexDigit(char c) {
  return isDigit(c) || (lowerAscii(c) >= 'a' && lowerAscii(c) <= 'f');
}

// from_chars reports a value beyond the double range without the value: tell an overflow from an
// underflow by the decimal magnitude of the number's text.
bool overflowsRatherThanUnderflows(std::string_view number, bool hex) {
  std::size_t i = 0;
  long long magnitude = 0;
  bool seenNonZero = false;
  long long zerosAfterPoint = 0;
  long long integerDigits = 0;
  bool afterPoint = false;
  for (; i < number.size(); ++i) {
    char c = number[i];
    if (c == '.') {
      afterPoint = true;
      continue;
    }
    if (!(hex ? isHexDigit(c) : isDigit(c))) break;
    if (c != '0') seenNonZero = true;
    if (!afterPoint && seenNonZero) ++integerDigits;
    if (afterPoint && !seenNonZero) ++zerosAfterPoint;
  }
  // The power of ten of the first nonzero digit: "123" gives 2 and "0.001", with two zeros after
  // the point, gives -3. The exponent is then added, so "1e400" ends at 400, an overflow, and
  // "1e-400" at -400, an underflow.
  magnitude = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
  if (i < number.size() && (lowerAscii(number[i]) == (hex ? 'p' : 'e'))) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    long long exponent = 0;
    for (; i < number.size() && isDigit(number[i]); ++i) {
      // The cap keeps a very long exponent from overflowing the sum; its sign still decides the
      // result.
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1000000000LL);
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}

}  // namespace

// Leading white space and one sign are accepted and anything after the digits is ignored, so
// "12abc" gives 12. Text without a number gives 0, and a value out of range is held at the nearest
// limit.
std::int32_t parseInt(std::string_view text) {
  const char* at = text.data();
  const char* const end = at + text.size();
  while (at < end && isWhiteSpace(*at)) ++at;
  bool negative = false;
  if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
  // Unsigned digits only: a second sign is no number, as for atoi.
  std::uint32_t value = 0;
  const auto [next, error] = std::from_chars(at, end, value);
  if (error == std::errc::invalid_argument) return 0;
  constexpr std::uint32_t kLowest = std::uint32_t{1} << 31;  // the magnitude of the lowest value
  // "-2147483648" also takes this branch: its magnitude equals kLowest, which does not fit a
  // positive int32, and the minimum returned is the exact answer.
  if (error == std::errc::result_out_of_range || value >= kLowest) {
    return negative ? std::numeric_limits<std::int32_t>::min() : std::numeric_limits<std::int32_t>::max();
  }
  const auto magnitude = static_cast<std::int32_t>(value);
  return negative ? -magnitude : magnitude;
}

// Decimal numbers of up to 15 digits without an exponent, the reals of most rows, are exact as a
// quotient of two doubles: the division rounds once, as a full conversion would.
bool parseShortDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  int count = 0;
  // -1 means that no point has been seen; from 0 on it counts the digits after the point.
  int fraction = -1;
  for (char c : text) {
    if (isDigit(c)) {
      // Leading zeros count too. Fifteen digits stay below 2^53, so the conversion to double is
      // exact.
      if (++count > 15) return false;
      digits = digits * 10 + static_cast<std::uint64_t>(c - '0');
      if (fraction >= 0) ++fraction;
    } else if (c == '.' && fraction < 0) {
      fraction = 0;
    } else {
      // Anything after the number (an exponent, a letter) needs the full conversion.
      return false;
    }
  }
  if (count == 0) return false;
  value = static_cast<double>(digits) / kPowers[fraction > 0 ? fraction : 0];
  return true;
}

double parseReal(std::string_view text) {
  std::size_t i = skipWhiteSpace(text, 0);
  bool negative = false;
  // The sign is taken off here because from_chars accepts no plus; the next line then turns away a
  // second sign, which from_chars would accept if it were a minus.
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0.0;
  std::string_view rest = text.substr(i);
  double shortValue = 0.0;
  if (parseShortDecimal(rest, shortValue)) return negative ? -shortValue : shortValue;
  // A digit must follow the prefix, directly or after a point. Otherwise "0x" is read as decimal
  // and gives the 0 before the x.
  bool hex = rest.size() > 2 && rest[0] == '0' && lowerAscii(rest[1]) == 'x' &&
             (isHexDigit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && isHexDigit(rest[3])));
  // from_chars expects hexadecimal digits without their 0x.
  if (hex) rest.remove_prefix(2);
  double value = 0.0;
  auto result = std::from_chars(rest.data(), rest.data() + rest.size(), value,
                                hex ? std::chars_format::hex : std::chars_format::general);
  if (result.ec == std::errc::invalid_argument) return 0.0;
  if (result.ec == std::errc::result_out_of_range) {
    value = overflowsRatherThanUnderflows(rest, hex) ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && sameChars(a.data(), b.data(), a.size(), false);
}

}  // namespace arvel

using arvel::isWhiteSpace;

LB_DEFINE_CLASS_NAME(LBString, LBObject)

LBObject* LBString::clone() const {
  return new LBString(*this);
}

LBString& LBString::operator=(const char* text) {
  text_.assign(text != nullptr ? text : "");
  return *this;
}

LBString& LBString::operator=(std::string_view text) {
  text_.assign(text);
  return *this;
}

char LBString::getAt(int position) const {
  // The null character returned for a position out of range looks the same as one stored in the
  // text.
  if (position < 0 || position >= getLength()) return '\0';
  return text_[static_cast<std::size_t>(position)];
}

// Both ends are inclusive and are clamped to the text: 1 to 3 of "abcdef" gives "bcd". A range
// that is empty after clamping clears out.
LBString& LBString::substring(int from, int to, LBString& out) const {
  if (from < 0) from = 0;
  if (to >= getLength()) to = getLength() - 1;
  if (to < from) {
    out.text_.clear();
    return out;
  }
  // The part is copied before out changes, so out may be this same string.
  std::string part = text_.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from + 1));
  out.text_ = std::move(part);
  return out;
}

LBString& LBString::left(int count, LBString& out) const {
  // The last index is count - 1, so a count of 0 gives -1 and thereby an empty result, and a count
  // beyond the length gives the whole text.
  return substring(0, count - 1, out);
}

int LBString::find(const char* what, bool caseSensitive, int start) const {
  if (what == nullptr || start < 0) return -1;
  std::size_t n = std::strlen(what);
  // Case matters only for letters: a text without any is searched exactly, which is much faster.
  if (caseSensitive || std::none_of(what, what + n, [](char c) { return arvel::lowerAscii(c) != c || arvel::upperAscii(c) != c; })) {
    std::size_t at = text_.find(what, static_cast<std::size_t>(start), n);
    return at == std::string::npos ? -1 : static_cast<int>(at);
  }
  // Writing the bound as a sum avoids an unsigned subtraction that would wrap when the searched
  // text is longer than this one.
  for (std::size_t i = static_cast<std::size_t>(start); i + n <= text_.size(); ++i) {
    if (arvel::sameChars(text_.data() + i, what, n, false)) return static_cast<int>(i);
  }
  return -1;
}

int LBString::reverseFind(const char* what, bool caseSensitive) const {
  if (what == nullptr) return -1;
  std::size_t n = std::strlen(what);
  // Must come before the subtraction below, which would wrap for a longer search text.
  if (n > text_.size()) return -1;
  // The decrement happens in the test, so the first position tried is size - n and the last is 0.
  // For "ab" in "abab" the first try, at 2, already matches.
  for (std::size_t i = text_.size() - n + 1; i-- > 0;) {
    if (arvel::sameChars(text_.data() + i, what, n, caseSensitive)) return static_cast<int>(i);
  }
  return -1;
}

bool LBString::startsWith(const char* prefix, bool caseSensitive, bool skipLeadingBlanks) const {
  if (prefix == nullptr) return false;
  std::size_t begin = skipLeadingBlanks ? arvel::skipWhiteSpace(text_, 0) : 0;
  std::size_t n = std::strlen(prefix);
  // begin never exceeds the size, so the subtraction cannot wrap. Blanks are skipped in the text
  // only, not in the prefix.
  return text_.size() - begin >= n && arvel::sameChars(text_.data() + begin, prefix, n, caseSensitive);
}

bool LBString::endsWith(const char* suffix, bool caseSensitive) const {
  if (suffix == nullptr) return false;
  std::size_t n = std::strlen(suffix);
  // The length test guards the offset, which would otherwise point before the text.
  return text_.size() >= n && arvel::sameChars(text_.data() + text_.size() - n, suffix, n, caseSensitive);
}

int LBString::compare(const char* other) const {
  int c = text_.compare(other != nullptr ? other : "");
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int LBString::compareNoCase(const char* other, bool trimmed) const {
  std::string_view a = text_;
  std::string_view b = other != nullptr ? other : "";
  if (trimmed) {
    a = arvel::trimmedView(a);
    b = arvel::trimmedView(b);
  }
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    char x = arvel::lowerAscii(a[i]);
    char y = arvel::lowerAscii(b[i]);
    // Compared as unsigned so that bytes from 0x80 up sort after ASCII even where char is signed.
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter sorts first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Works from left to right without overlaps and does not search the inserted text again: replacing
// "aa" by "b" in "aaa" gives "ba" and returns 1.
int LBString::replace(const char* what, const char* with, bool caseSensitive) {
  // An empty search text would match without advancing, and the loop below would not end.
  if (what == nullptr || *what == '\0') return 0;
  if (with == nullptr) with = "";
  std::size_t n = std::strlen(what);
  int first = find(what, caseSensitive);
  if (first < 0) return 0;
  std::string result(text_, 0, static_cast<std::size_t>(first));
  int count = 0;
  std::size_t i = static_cast<std::size_t>(first);
  while (i < text_.size()) {
    if (i + n <= text_.size() && arvel::sameChars(text_.data() + i, what, n, caseSensitive)) {
      result.append(with);
      i += n;
      ++count;
    } else {
      result.push_back(text_[i++]);
    }
  }
  // text_ is untouched until here, so what and with may point into it.
  text_ = std::move(result);
  return count;
}

namespace {

// The plain conversions the library's templates use (%d, %s, %c and %%) formatted without the C
// library's printf machinery, which copies the literal text of long templates byte by byte. The
// row is made in a buffer on the stack and appended in a few pieces: rows are short, and appending
// each field on its own costs more than the field.
// False, with `out` undefined, for any other conversion: the caller then uses vsnprintf.
bool formatPlain(std::string& out, const char* templateText, va_list args) {
  char buffer[256];
  std::size_t used = 0;
  // Makes room by flushing the buffer to out; it must be called before each write. A piece larger
  // than the whole buffer still does not fit afterwards.
  const auto room = [&](std::size_t bytes) {
    if (used + bytes > sizeof buffer) {
      out.append(buffer, used);
      used = 0;
    }
  };
  for (const char* at = templateText;; ++at) {
    const char c = *at;
    if (c == '\0') {
      out.append(buffer, used);
      return true;
    }
    if (c != '%') {
      room(1);
      buffer[used++] = c;
      continue;
    }
    switch (at[1]) {
      case 'd': {
        // With a 32-bit int this is 9 + 2 = 11 bytes, the length of "-2147483648".
        room(std::numeric_limits<int>::digits10 + 2);
        const auto result = std::to_chars(buffer + used, buffer + sizeof buffer, va_arg(args, int));
        used = static_cast<std::size_t>(result.ptr - buffer);
        break;
      }
      case 's': {
        const char* text = va_arg(args, const char*);
        if (text == nullptr) text = "(null)";
        const std::size_t length = std::strlen(text);
        room(length);
        // Such a text has just made room() flush, so appending it directly keeps the output in
        // order.
        if (length > sizeof buffer) {
          out.append(text, length);
        } else {
          std::memcpy(buffer + used, text, length);
          used += length;
        }
        break;
      }
      case 'c':
        room(1);
        buffer[used++] = static_cast<char>(va_arg(args, int));
        break;
      case '%':
        room(1);
        buffer[used++] = '%';
        break;
      default:
        // A lone % at the end of the template also lands here, as the character after it is the
        // terminating null.
        return false;
    }
    // Steps onto the conversion letter; the loop's own step then passes it.
    ++at;
  }
}

}  // namespace

LBString& LBString::format(const char* templateText, ...) {
  if (templateText == nullptr) {
    text_.clear();
    return *this;
  }
  va_list args;
  va_start(args, templateText);
  va_list again;
  // formatPlain may use up some arguments before it gives up, so the fallback needs a list of its
  // own.
  va_copy(again, args);
  // The arguments may point into this string: the result is made apart and then replaces the text.
  std::string result;
  result.reserve(std::strlen(templateText) + 32);
  if (formatPlain(result, templateText, args)) {
    text_ = std::move(result);
  } else {
    const int needed = std::vsnprintf(nullptr, 0, templateText, again);
    va_end(again);
    // The measuring call has consumed the list, so it is started afresh for the call that writes.
    va_start(again, templateText);
    if (needed < 0) {
      text_.clear();
    } else {
      // vsnprintf also writes a terminating null, which the count leaves out; the resize below
      // drops it again.
      result.assign(static_cast<std::size_t>(needed) + 1, '\0');
      std::vsnprintf(result.data(), result.size(), templateText, again);
      result.resize(static_cast<std::size_t>(needed));
      text_ = std::move(result);
    }
  }
  va_end(again);
  va_end(args);
  return *this;
}

LBString& LBString::trim() {
  // The end is cut first, so that erasing the front moves only characters that stay. Text that is
  // all white space is already empty by then.
  std::size_t end = text_.size();
  while (end > 0 && isWhiteSpace(text_[end - 1])) --end;
  text_.resize(end);
  std::size_t begin = arvel::skipWhiteSpace(text_, 0);
  if (begin > 0) text_.erase(0, begin);
  return *this;
}

LBString& LBString::upperCase() {
  for (char& c : text_) c = arvel::upperAscii(c);
  return *this;
}

LBString& LBString::lowerCase() {
  for (char& c : text_) c = arvel::lowerAscii(c);
  return *this;
}

// Removes each occurrence of the character, inside the text as well as at its ends.
LBString& LBString::stripQuotes(char quote) {
  text_.erase(std::remove(text_.begin(), text_.end(), quote), text_.end());
  return *this;
}

LBString& LBString::append(const char* text) {
  if (text != nullptr) text_.append(text);
  return *this;
}

LBString& LBString::append(const LBString& text) {
  text_.append(text.text_);
  return *this;
}

LBString& LBString::append(std::string_view text) {
  text_.append(text);
  return *this;
}

LBString& LBString::append(char c) {
  text_.push_back(c);
  return *this;
}

std::int32_t LBString::toInt() const {
  return arvel::parseInt(text_);
}
double LBString::toDouble() const {
  return arvel::parseReal(text_);
}

LBString* LBString::toString(LBString* out) const {
  // Copies only into another, non-null string; out is returned either way and may be null.
  if (out != nullptr && out != this) *out = *this;
  return out;
}
