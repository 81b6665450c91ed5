// The number conversions of the row reader against the conversions they replaced, over random
// tokens: every token must give the same integer and the same real, bit for bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "arvel/LBString.h"

namespace {

// The conversions as they stood before from_chars took over, kept verbatim as the reference.
namespace reference {

using arvel::isWhiteSpace;

char lowerAscii(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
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
  magnitude = integerDigits > 0 ? integerDigits - 1 : -(zerosAfterPoint + 1);
  if (i < number.size() && (lowerAscii(number[i]) == (hex ? 'p' : 'e'))) {
    ++i;
    bool negative = false;
    if (i < number.size() && (number[i] == '+' || number[i] == '-')) negative = number[i++] == '-';
    long long exponent = 0;
    for (; i < number.size() && isDigit(number[i]); ++i) {
      exponent = std::min<long long>(exponent * 10 + (number[i] - '0'), 1000000000LL);
    }
    magnitude += negative ? -exponent : exponent;
  }
  return magnitude > 0;
}


std::int32_t parseInt(std::string_view text) {
  std::size_t i = skipWhiteSpace(text, 0);
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  constexpr std::int64_t kLimit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
  std::int64_t value = 0;
  for (; i < text.size() && isDigit(text[i]); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > kLimit) value = kLimit;  // saturate; further digits cannot bring it back
  }
  if (negative) return static_cast<std::int32_t>(-value);
  return static_cast<std::int32_t>(std::min<std::int64_t>(value, kLimit - 1));
}

// Decimal numbers of up to 15 digits without an exponent, the reals of most rows, are exact as a
// quotient of two doubles: the division rounds once, as a full conversion would.
bool parseShortDecimal(std::string_view text, double& value) {
  static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                       1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  std::uint64_t digits = 0;
  int count = 0;
  int fraction = -1;
  for (char c : text) {
    if (isDigit(c)) {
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
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] == '+' || text[i] == '-') return 0.0;
  std::string_view rest = text.substr(i);
  double shortValue = 0.0;
  if (parseShortDecimal(rest, shortValue)) return negative ? -shortValue : shortValue;
  bool hex = rest.size() > 2 && rest[0] == '0' && lowerAscii(rest[1]) == 'x' &&
             (isHexDigit(rest[2]) || (rest[2] == '.' && rest.size() > 3 && isHexDigit(rest[3])));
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


}  // namespace reference

bool sameReal(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Tokens made of what numbers are made of, with blanks, signs, points, exponents, hex prefixes and
// words in any order, some of them long enough to saturate.
std::string randomToken(std::mt19937_64& random) {
  static constexpr std::string_view kPieces[] = {
      "0", "1", "2", "5", "7", "9", "00", "42", "2147483647", "2147483648", "4294967296", "99999999999999999999",
      "-", "+", ".", "e", "E", "x", "X", "p", "0x", "1e308", "1e309", "1e-320", "inf", "nan", "a", "f",
      " ", "\t", "\n", "\r", ",", "(", "\"", "123456789012345", "0.00", "-1", "47.9", "1e", "e5",
  };
  std::string token;
  const int pieces = static_cast<int>(random() % 7);
  for (int i = 0; i < pieces; ++i) token += kPieces[random() % std::size(kPieces)];
  return token;
}

TEST(NumberConversionTest, SameAsTheReferenceOverRandomTokens) {
  std::mt19937_64 random(20261222);
  for (int i = 0; i < 300000; ++i) {
    const std::string token = randomToken(random);
    SCOPED_TRACE("token \"" + token + "\"");
    const std::int32_t integer = reference::parseInt(token);
    ASSERT_EQ(arvel::parseInt(token), integer);
    ASSERT_EQ(arvel::parseIntToken(token), integer);
    const std::string padded = token + "98765432";
    ASSERT_EQ(arvel::parseIntToken(std::string_view(padded.data(), token.size()), true), integer);
    const double expected = reference::parseReal(token);
    const double real = arvel::parseReal(token);
    ASSERT_TRUE(sameReal(real, expected)) << real << " against " << expected;
    const double realToken = arvel::parseRealToken(token);
    ASSERT_TRUE(sameReal(realToken, expected)) << realToken << " against " << expected;
  }
}

TEST(NumberConversionTest, SameAsTheReferenceAtTheEdges) {
  const char* const tokens[] = {
      "", " ", "-", "+", "+-1", "-+1", "--1", "2147483647", "2147483648", "-2147483648", "-2147483649",
      "4294967295", "4294967296", "18446744073709551616", "-99999999999999999999", " \t-12x", "0x1p3", "0x",
      "1e999", "-1e999", "1e-999", "nan", "-nan", "inf", "infinity", ".5", "5.", ".", "-.e1", "000000000000012",
      "-0", "-0.00", "999999999", "-999999999", "1234567890", ".123456789", "1.2.3", "12-3", "0.1", "-.5",
  };
  for (const char* token : tokens) {
    SCOPED_TRACE(token);
    EXPECT_EQ(arvel::parseInt(token), reference::parseInt(token));
    EXPECT_EQ(arvel::parseIntToken(token), reference::parseInt(token));
    EXPECT_TRUE(sameReal(arvel::parseReal(token), reference::parseReal(token)));
    EXPECT_TRUE(sameReal(arvel::parseRealToken(token), reference::parseReal(token)));
  }
}

// Numbers are converted up to eight characters at a time: every length up to eleven, with each
// character that can break a number (or none) at every position, signed and not.
TEST(NumberConversionTest, SameAsTheReferenceForEveryShortShape) {
  static constexpr char kBreakers[] = {'.', '-', '+', 'e', 'x', ' ', '/', ':', '\0', '\x80', '0', '9', ','};
  for (std::size_t length = 1; length <= 11; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (char breaker : kBreakers) {
        for (const char* sign : {"", "-"}) {
          std::string token = sign;
          for (std::size_t k = 0; k < length; ++k) token += static_cast<char>('1' + (k * 7) % 9);
          if (at < length) token[std::string_view(sign).size() + at] = breaker;
          SCOPED_TRACE("token \"" + token + "\"");
          ASSERT_EQ(arvel::parseIntToken(token), reference::parseInt(token));
          // Read in one load from a buffer where digits follow the token, which must not count.
          const std::string padded = token + "12345678";
          ASSERT_EQ(arvel::parseIntToken(std::string_view(padded.data(), token.size()), true), reference::parseInt(token));
          ASSERT_TRUE(sameReal(arvel::parseRealToken(token), reference::parseReal(token)));
        }
      }
    }
  }
}

// Rounding half away from zero without std::round: the same integer for reals near every half,
// near the limits and of every magnitude.
TEST(NumberConversionTest, RoundingAsStdRoundDoes) {
  auto expected = [](double value) {
    return std::isnan(value) ? 0 : arvel::toInt32Truncated(std::round(value));
  };
  std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.5, -1.5, 2.5, -2.5, 0.49999999999999994, -0.49999999999999994,
                                2147483647.0, 2147483647.4, 2147483647.5, 2147483648.0, -2147483648.0, -2147483648.4,
                                -2147483648.5, -2147483649.0, 4503599627370495.5, 4503599627370496.0, 1e300, -1e300,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()};
  std::mt19937_64 random(99);
  for (int i = 0; i < 200000; ++i) {
    const double magnitude = std::ldexp(1.0, static_cast<int>(random() % 40) - 4);
    const double value = (static_cast<double>(random() % 2000001) / 1000000.0 - 1.0) * magnitude;
    values.push_back(value);
    values.push_back(std::nextafter(std::trunc(value) + 0.5, 0.0));
    values.push_back(std::trunc(value) + 0.5);
    values.push_back(std::trunc(value) - 0.5);
  }
  for (double value : values) {
    SCOPED_TRACE(value);
    ASSERT_EQ(arvel::toInt32Rounded(value), expected(value));
  }
}

}  // namespace
