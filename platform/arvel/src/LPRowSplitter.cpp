#include "LPRowSplitter.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace arvel::detail {

namespace {

// The single blank, known when the code is built.
struct BlankDelimiter {
  static bool contains(char c) { return c == ' '; }
  static bool isPadding(char) { return false; }
};

// The reference: one byte at a time. The vector paths must cut exactly the same tokens.
template <class D>
std::size_t splitBytes(std::string_view line, const D& delimiters, bool quoted, SplitCursor& cursor,
                       std::string_view* out, std::size_t capacity) {
  const std::size_t n = line.size();
  const char* const text = line.data();
  bool closingQuoteLeft = quoted && cursor.closingQuoteLeft;
  std::size_t i = cursor.at;
  std::size_t count = 0;
  for (;;) {
    while (i < n && (delimiters.contains(text[i]) || delimiters.isPadding(text[i]))) ++i;
    if (i >= n || count == capacity) break;
    if (closingQuoteLeft && text[i] == '"') {
      std::size_t close = i + 1;
      for (;; ++close) {
        const void* quote = close < n ? std::memchr(text + close, '"', n - close) : nullptr;
        if (quote == nullptr) {
          close = n;
          break;
        }
        close = static_cast<std::size_t>(static_cast<const char*>(quote) - text);
        std::size_t after = close + 1;
        while (after < n && delimiters.isPadding(text[after])) ++after;
        if (after == n || delimiters.contains(text[after])) break;
      }
      if (close < n) {
        out[count++] = std::string_view(text + i + 1, close - i - 1);
        i = close + 1;
        continue;
      }
      closingQuoteLeft = false;
    }
    const std::size_t start = i;
    while (i < n && !delimiters.contains(text[i])) ++i;
    std::size_t end = i;
    while (end > start && delimiters.isPadding(text[end - 1])) --end;
    out[count++] = std::string_view(text + start, end - start);
  }
  cursor.at = i;
  if (quoted) cursor.closingQuoteLeft = closingQuoteLeft;
  return count;
}

std::size_t splitScalar(std::string_view line, const Delimiters& delimiters, bool quoted, SplitCursor& cursor,
                        std::string_view* out, std::size_t capacity) {
  if (delimiters.isBlank()) return splitBytes(line, BlankDelimiter(), quoted, cursor, out, capacity);
  return splitBytes(line, delimiters, quoted, cursor, out, capacity);
}

std::size_t splitAtBlanksScalar(std::string_view line, bool quoted, SplitCursor& cursor, std::string_view* out,
                                std::size_t capacity) {
  return splitBytes(line, BlankDelimiter(), quoted, cursor, out, capacity);
}

std::size_t findLineFeedsScalar(const char* from, const char* end, const char** out, std::size_t capacity) {
  std::size_t count = 0;
  while (count < capacity && from < end) {
    const void* feed = std::memchr(from, '\n', static_cast<std::size_t>(end - from));
    if (feed == nullptr) break;
    out[count++] = static_cast<const char*>(feed);
    from = static_cast<const char*>(feed) + 1;
  }
  return count;
}

constexpr RowSplitter kScalar{"scalar", findLineFeedsScalar, splitScalar, splitAtBlanksScalar};

#if defined(__x86_64__)

// The vector paths. Each block of W bytes (16, 32 or 64) becomes bit masks, bit k for byte k: where
// the delimiters, the padding blanks, the quotes and the line feeds are. Tokens are then found by
// scanning bits. Blocks are read whole: a line is followed by kLinePadding readable bytes, and the
// bits of bytes beyond its end are set aside.

constexpr std::uint64_t lowBits(std::size_t count) {
  return count >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << count) - 1;
}

inline unsigned lowestBit(std::uint64_t bits) {
  return static_cast<unsigned>(__builtin_ctzll(bits));
}

struct BlockMasks {
  std::uint64_t delimiters;
  std::uint64_t padding;
  std::uint64_t quotes;
};

// Each path answers, for the block at p, where one character is, and where the delimiters (the
// blank alone when kBlankOnly), the padding blanks and the quotes are.
#define ARVEL_AVX2_TARGET __attribute__((target("avx2,bmi,bmi2,popcnt")))
#define ARVEL_AVX512_TARGET __attribute__((target("avx512f,avx512bw,bmi,bmi2,popcnt")))

#define ARVEL_BLOCK_MASKS(TARGET)                                                      \
  TARGET static std::uint64_t find(const char* p, char c) { return equal(load(p), c); } \
  template <bool kBlankOnly>                                                           \
  TARGET static BlockMasks masks(const char* p, const Delimiters& delimiters) {        \
    const auto bytes = load(p);                                                        \
    const std::uint64_t blanks = equal(bytes, ' ');                                    \
    const std::uint64_t quotes = equal(bytes, '"');                                    \
    if constexpr (kBlankOnly) return {blanks, 0, quotes};                              \
    std::uint64_t found = 0;                                                           \
    for (char c : delimiters.chars()) found |= equal(bytes, c);                        \
    return {found, delimiters.isPadding(' ') ? blanks : 0, quotes};                    \
  }

// SSE2 is there on every x86-64 processor: its path needs no target of its own, and counts bits
// without the popcnt instruction, which not every such processor has.
struct Sse2 {
  static constexpr std::size_t kWidth = 16;
  static unsigned count(std::uint64_t bits) {
    bits = bits - ((bits >> 1) & 0x5555);
    bits = (bits & 0x3333) + ((bits >> 2) & 0x3333);
    bits = (bits + (bits >> 4)) & 0x0f0f;
    return static_cast<unsigned>((bits + (bits >> 8)) & 0x1f);
  }
  static __m128i load(const char* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
  static std::uint64_t equal(__m128i bytes, char c) {
    return static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(c))));
  }
  ARVEL_BLOCK_MASKS()
};

struct Avx2 {
  static constexpr std::size_t kWidth = 32;
  ARVEL_AVX2_TARGET static unsigned count(std::uint64_t bits) { return static_cast<unsigned>(__builtin_popcountll(bits)); }
  ARVEL_AVX2_TARGET static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  ARVEL_AVX2_TARGET static std::uint64_t equal(__m256i bytes, char c) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c))));
  }
  ARVEL_BLOCK_MASKS(ARVEL_AVX2_TARGET)
};

struct Avx512 {
  static constexpr std::size_t kWidth = 64;
  ARVEL_AVX512_TARGET static unsigned count(std::uint64_t bits) { return static_cast<unsigned>(__builtin_popcountll(bits)); }
  ARVEL_AVX512_TARGET static __m512i load(const char* p) { return _mm512_loadu_si512(p); }
  ARVEL_AVX512_TARGET static std::uint64_t equal(__m512i bytes, char c) {
    return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
  }
  ARVEL_BLOCK_MASKS(ARVEL_AVX512_TARGET)
};

#undef ARVEL_BLOCK_MASKS

// The template functions below carry no target of their own: each path's entry points are built
// for their target and flatten them, so that everything inlines into code of that target.

template <class V>
std::size_t findLineFeedsIn(const char* from, const char* end, const char** out, std::size_t capacity) {
  std::size_t count = 0;
  for (const char* p = from; p < end; p += V::kWidth) {
    std::uint64_t feeds = V::find(p, '\n');
    if (static_cast<std::size_t>(end - p) < V::kWidth) feeds &= lowBits(static_cast<std::size_t>(end - p));
    for (; feeds != 0; feeds &= feeds - 1) {
      if (count == capacity) return count;
      out[count++] = p + lowestBit(feeds);
    }
  }
  return count;
}

// The quote that closes a token opened by the quote at `open`: the first later quote followed by a
// delimiter, after any padding, or by the end of the line; n when there is none. Walks the quote
// bits, block by block.
template <class V, bool kBlankOnly>
std::size_t closingQuote(const char* text, std::size_t n, std::size_t open, const Delimiters& delimiters) {
  constexpr std::size_t W = V::kWidth;
  const std::size_t from = open + 1;
  if (from >= n) return n;
  std::size_t block = from - from % W;
  std::uint64_t quotes = V::find(text + block, '"') & ~lowBits(from - block);
  for (;;) {
    if (n - block < W) quotes &= lowBits(n - block);
    while (quotes != 0) {
      const std::size_t quote = block + lowestBit(quotes);
      quotes &= quotes - 1;
      std::size_t after = quote + 1;
      if constexpr (kBlankOnly) {
        if (after >= n || text[after] == ' ') return quote;
      } else {
        // Padding runs after different quotes never overlap: the walk stays linear.
        while (after < n && delimiters.isPadding(text[after])) ++after;
        if (after >= n || delimiters.contains(text[after])) return quote;
      }
    }
    block += W;
    if (block >= n) return n;
    quotes = V::find(text + block, '"');
  }
}

// Delimiters without padding: every token is a run of bytes that are no delimiter, so the starts
// and ends of all the tokens of a block come from two bit operations, and only a token that opens
// with a quote needs a search of its own.
template <class V, bool kBlankOnly>
std::size_t splitRuns(std::string_view line, const Delimiters& delimiters, bool quoted, SplitCursor& cursor,
                      std::string_view* out, std::size_t capacity) {
  constexpr std::size_t W = V::kWidth;
  constexpr std::uint64_t kBlock = lowBits(W);
  const char* const text = line.data();
  const std::size_t n = line.size();
  std::string_view* const first = out;
  std::string_view* const last = out + capacity;
  bool closingQuoteLeft = quoted && cursor.closingQuoteLeft;
  std::size_t at = cursor.at;
  if (at < n) {
    std::size_t base = at - at % W;
    // No token starts before `at`, and none ends at or before it.
    std::uint64_t noStarts = lowBits(at - base);
    std::uint64_t noEnds = lowBits(at - base + 1);
    bool inToken = false;           // whether the byte before the block belongs to a token
    const char* open = nullptr;     // a token that runs on beyond its block
    for (;;) {
      const BlockMasks masks = V::template masks<kBlankOnly>(text + base, delimiters);
      const std::uint64_t beyond = n - base >= W ? 0 : kBlock & ~lowBits(n - base);
      const std::uint64_t tokenBytes = ~(masks.delimiters | beyond) & kBlock;
      const std::uint64_t previous = (tokenBytes << 1) | (inToken ? 1 : 0);
      std::uint64_t starts = tokenBytes & ~previous & ~noStarts;
      std::uint64_t ends = ~tokenBytes & previous & kBlock & ~noEnds;
      std::uint64_t quotedStarts = closingQuoteLeft ? starts & masks.quotes : 0;
      inToken = (tokenBytes >> (W - 1)) != 0;
      noStarts = noEnds = 0;
      if (open != nullptr && ends != 0) {
        const char* end = text + base + lowestBit(ends);
        ends &= ends - 1;
        *out++ = std::string_view(open, static_cast<std::size_t>(end - open));
        open = nullptr;
      }
      const char* const block = text + base;
      std::uint64_t closers = 0;  // quotes that would close a quoted token, once wanted
      bool startOver = false;
      for (;;) {
        // The tokens before the next one that opens with a quote: a start and an end each, but for
        // a last one that runs on into the next block.
        std::uint64_t plain = quotedStarts != 0 ? starts & lowBits(lowestBit(quotedStarts)) : starts;
        const unsigned tokens = V::count(plain);
        if (tokens <= static_cast<std::size_t>(last - out) && V::count(ends) >= tokens) {
          starts ^= plain;
          while (plain != 0) {
            const unsigned start = lowestBit(plain);
            const unsigned end = lowestBit(ends);
            plain &= plain - 1;
            ends &= ends - 1;
            *out++ = std::string_view(block + start, end - start);
          }
        } else {
          while (plain != 0) {
            const unsigned start = lowestBit(plain);
            if (out == last) {
              at = base + start;
              goto full;
            }
            plain &= plain - 1;
            starts &= starts - 1;
            if (ends == 0) {
              open = block + start;
              break;
            }
            const unsigned end = lowestBit(ends);
            ends &= ends - 1;
            *out++ = std::string_view(block + start, end - start);
          }
        }
        if (quotedStarts == 0) break;
        const unsigned start = lowestBit(quotedStarts);
        if (out == last) {
          at = base + start;
          goto full;
        }
        if (closers == 0) {
          // A quote closes when a delimiter or the end of the line follows it.
          const std::uint64_t followers = ~tokenBytes & kBlock;
          const char next = base + W < n ? text[base + W] : ' ';
          const bool lastCloses =
              base + W >= n || (kBlankOnly ? next == ' ' : delimiters.contains(next));
          closers = masks.quotes & tokenBytes & ((followers >> 1) | (std::uint64_t{lastCloses} << (W - 1)));
        }
        const std::uint64_t later = closers & ~lowBits(start + 1);
        const std::size_t close = later != 0 ? base + lowestBit(later)
                                             : closingQuote<V, kBlankOnly>(text, n, base + W - 1, delimiters);
        if (close >= n) {
          // No quote closes, now or later: the token and every later one are ordinary.
          closingQuoteLeft = false;
          quotedStarts = 0;
          continue;
        }
        *out++ = std::string_view(block + start + 1, close - base - start - 1);
        // After the closing quote comes a delimiter or the end of the line.
        const std::size_t next = close + 1;
        if (next - base < W) {
          starts &= ~lowBits(next - base);
          ends &= ~lowBits(next - base + 1);
          quotedStarts &= ~lowBits(next - base);
          continue;
        }
        if (next >= n) goto done;
        base = next - next % W;
        noStarts = lowBits(next - base);
        noEnds = lowBits(next - base + 1);
        inToken = false;
        startOver = true;
        break;
      }
      if (startOver) continue;
      if (base + W > n || (base + W == n && open == nullptr)) break;
      base += W;
    }
  }
done:
  at = n;
full:
  cursor.at = at;
  if (quoted) cursor.closingQuoteLeft = closingQuoteLeft;
  return static_cast<std::size_t>(out - first);
}

// Delimiters with padding around tokens (a row type whose delimiter is not the blank): token by
// token, each start and end found by a bit scan.
template <class V>
std::size_t splitPadded(std::string_view line, const Delimiters& delimiters, bool quoted, SplitCursor& cursor,
                        std::string_view* out, std::size_t capacity) {
  constexpr std::size_t W = V::kWidth;
  constexpr std::uint64_t kBlock = lowBits(W);
  const char* const text = line.data();
  const std::size_t n = line.size();
  bool closingQuoteLeft = quoted && cursor.closingQuoteLeft;
  std::size_t i = cursor.at;
  std::size_t count = 0;
  // The block being looked at: where it starts, the bytes between tokens (delimiters and padding)
  // and the bytes that end a token (delimiters). Bytes beyond the line count as both.
  std::size_t base = 0;
  std::uint64_t between = 0;
  std::uint64_t stops = 0;
  auto look = [&](std::size_t at) {
    base = at - at % W;
    const BlockMasks masks = V::template masks<false>(text + base, delimiters);
    const std::uint64_t beyond = n - base >= W ? 0 : kBlock & ~lowBits(n - base);
    stops = masks.delimiters | beyond;
    between = stops | masks.padding;
  };
  if (i < n) look(i);
  while (i < n) {
    std::uint64_t starts = ~between & kBlock & ~lowBits(i - base);
    while (starts == 0) {
      if (base + W >= n) {
        i = n;
        break;
      }
      look(base + W);
      starts = ~between & kBlock;
    }
    if (starts == 0) break;
    i = base + lowestBit(starts);
    if (count == capacity) break;
    if (closingQuoteLeft && text[i] == '"') {
      const std::size_t close = closingQuote<V, false>(text, n, i, delimiters);
      if (close < n) {
        out[count++] = std::string_view(text + i + 1, close - i - 1);
        i = close + 1;
        if (i < n && i - base >= W) look(i);
        continue;
      }
      closingQuoteLeft = false;
    }
    const std::size_t start = i;
    std::uint64_t ends = stops & ~lowBits(i - base);
    while (ends == 0) {
      look(base + W);
      ends = stops;
    }
    i = base + lowestBit(ends);
    std::size_t end = i;
    while (end > start && delimiters.isPadding(text[end - 1])) --end;
    out[count++] = std::string_view(text + start, end - start);
  }
  cursor.at = i < n ? i : n;
  if (quoted) cursor.closingQuoteLeft = closingQuoteLeft;
  return count;
}

template <class V>
std::size_t splitIn(std::string_view line, const Delimiters& delimiters, bool quoted, SplitCursor& cursor,
                    std::string_view* out, std::size_t capacity) {
  if (delimiters.chars().size() > Delimiters::kMaxVectorChars)
    return splitScalar(line, delimiters, quoted, cursor, out, capacity);
  if (delimiters.isPadding(' ')) return splitPadded<V>(line, delimiters, quoted, cursor, out, capacity);
  return splitRuns<V, false>(line, delimiters, quoted, cursor, out, capacity);
}

#define ARVEL_SPLITTER_PATH(V, TARGET)                                                                        \
  TARGET __attribute__((flatten)) std::size_t findLineFeeds##V(const char* from, const char* end,            \
                                                               const char** out, std::size_t capacity) {      \
    return findLineFeedsIn<V>(from, end, out, capacity);                                                      \
  }                                                                                                           \
  TARGET __attribute__((flatten)) std::size_t split##V(std::string_view line, const Delimiters& delimiters,   \
                                                       bool quoted, SplitCursor& cursor, std::string_view* out, \
                                                       std::size_t capacity) {                                \
    return splitIn<V>(line, delimiters, quoted, cursor, out, capacity);                                       \
  }                                                                                                           \
  TARGET __attribute__((flatten)) std::size_t splitAtBlanks##V(std::string_view line, bool quoted,            \
                                                               SplitCursor& cursor, std::string_view* out,    \
                                                               std::size_t capacity) {                        \
    static constexpr Delimiters kBlank(" ");                                                                  \
    return splitRuns<V, true>(line, kBlank, quoted, cursor, out, capacity);                                   \
  }

ARVEL_SPLITTER_PATH(Sse2, )
ARVEL_SPLITTER_PATH(Avx2, ARVEL_AVX2_TARGET)
ARVEL_SPLITTER_PATH(Avx512, ARVEL_AVX512_TARGET)
#undef ARVEL_SPLITTER_PATH

constexpr RowSplitter kSse2{"sse2", findLineFeedsSse2, splitSse2, splitAtBlanksSse2};
constexpr RowSplitter kAvx2{"avx2", findLineFeedsAvx2, splitAvx2, splitAtBlanksAvx2};
constexpr RowSplitter kAvx512{"avx512", findLineFeedsAvx512, splitAvx512, splitAtBlanksAvx512};

#endif  // __x86_64__

const RowSplitter* splitterOf(SplitterPath path) {
  if (!hasSplitterPath(path)) return nullptr;
  switch (path) {
    case SplitterPath::Scalar:
      return &kScalar;
#if defined(__x86_64__)
    case SplitterPath::Sse2:
      return &kSse2;
    case SplitterPath::Avx2:
      return &kAvx2;
    case SplitterPath::Avx512:
      return &kAvx512;
#else
    default:
      return nullptr;
#endif
  }
  return nullptr;
}

constexpr SplitterPath kPaths[] = {SplitterPath::Scalar, SplitterPath::Sse2, SplitterPath::Avx2,
                                   SplitterPath::Avx512};

// The widest path there is, unless the environment names another one that is there.
const RowSplitter* firstSplitter() {
  const char* wanted = std::getenv("QUILLMARK_SPLITTER");
  const RowSplitter* widest = &kScalar;
  for (SplitterPath path : kPaths) {
    const RowSplitter* splitter = splitterOf(path);
    if (splitter == nullptr) continue;
    if (wanted != nullptr && std::strcmp(wanted, splitter->name) == 0) return splitter;
    widest = splitter;
  }
  return widest;
}

std::atomic<const RowSplitter*>& splitterInUse() {
  static std::atomic<const RowSplitter*> splitter{firstSplitter()};
  return splitter;
}

}  // namespace

const RowSplitter& rowSplitter() {
  return *splitterInUse().load(std::memory_order_acquire);
}

bool hasSplitterPath(SplitterPath path) {
  switch (path) {
    case SplitterPath::Scalar:
      return true;
#if defined(__x86_64__)
    case SplitterPath::Sse2:
      return true;
    case SplitterPath::Avx2:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
             __builtin_cpu_supports("popcnt");
    case SplitterPath::Avx512:
      __builtin_cpu_init();
      return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
             __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
#else
    default:
      return false;
#endif
  }
  return false;
}

SplitterPath splitterPath() {
  const RowSplitter* current = &rowSplitter();
  for (SplitterPath path : kPaths) {
    if (splitterOf(path) == current) return path;
  }
  return SplitterPath::Scalar;
}

bool useSplitterPath(SplitterPath path) {
  const RowSplitter* splitter = splitterOf(path);
  if (splitter == nullptr) return false;
  splitterInUse().store(splitter, std::memory_order_release);
  return true;
}

const char* splitterPathName(SplitterPath path) {
  switch (path) {
    case SplitterPath::Scalar:
      return "scalar";
    case SplitterPath::Sse2:
      return "sse2";
    case SplitterPath::Avx2:
      return "avx2";
    case SplitterPath::Avx512:
      return "avx512";
  }
  return "scalar";
}

}  // namespace arvel::detail
