// Every way the row reader cuts lines and tokens (byte by byte, and 16, 32 or 64 bytes at a time)
// must deliver the same rows: the same columns, the same line numbers, the same row errors. Each
// path the processor has reads the same inputs, forced one after the other, and is compared with
// the byte-by-byte path.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "LPRowSplitter.h"
#include "TempDir.h"
#include "arvel/LBFolder.h"
#include "arvel/LPMatrixParser.h"
#include "mfc/CMemFile.h"

namespace {

using arvel::detail::SplitterPath;

constexpr SplitterPath kPaths[] = {SplitterPath::Scalar, SplitterPath::Sse2, SplitterPath::Avx2,
                                   SplitterPath::Avx512};

// Puts back the path that was in use.
class PathGuard {
 public:
  PathGuard() : before_(arvel::detail::splitterPath()) {}
  PathGuard(const PathGuard&) = delete;
  PathGuard& operator=(const PathGuard&) = delete;
  ~PathGuard() { arvel::detail::useSplitterPath(before_); }

 private:
  SplitterPath before_;
};

// Row types of every kind the splitter knows: the blank with quotes and a column map with optional
// columns ("R"), a set of delimiters holding the blank ("S"), delimiters with blanks as padding
// ("H", and "G" up to END), more delimiters than the vector paths take ("W"), and a row of two lines
// ("T"). A line starting with "Z" is named by getObjectName, which changes it, so that a changed
// line is split as it stands. Rows are listed as "<line>:<column>|<column>..." with every byte that
// is not plain printable written as \xNN.
class SplitReader : public LPMatrixParser {
 public:
  SplitReader(CMemFile* file, bool quoted) : LPMatrixParser(file, true, quoted, nullptr) {}
  SplitReader(LBString* path, bool quoted) : LPMatrixParser(path, true, quoted, nullptr) {}

  std::vector<std::string> rows;

 protected:
  void loadMapTable() override {
    add("R", " ", "no1", "7/7/8/9/10/11/12/13/14/15 9/7/8/9/10/11/14/15 11/7/8/9/10/11 16", 16);
    add("S", " ;", "no1", nullptr, 0);
    add("H", ";,|", "no1", nullptr, 0);
    add("G", ",", "tillEND", nullptr, 0);
    add("W", "abcdefghij", "no1", nullptr, 0);
    add("T", " ", "no2", nullptr, 0);
  }

  bool nameRowInPlace(std::string_view& line, std::string_view& name) override {
    std::size_t begin = 0;
    while (begin < line.size() && (line[begin] == ' ' || line[begin] == '\t')) ++begin;
    if (begin == line.size() || std::string_view("RSHGWT").find(line[begin]) == std::string_view::npos) return false;
    name = line.substr(begin, 1);
    line.remove_prefix(begin);
    return true;
  }

  LBString* getObjectName(LBString* line, LBString* name) override {
    name->empty();
    if (!line->startsWith("Z")) return name;
    line->upperCase().append(" \"z\"");
    *name = "R";
    return name;
  }

  LBStatus* processObject(LBObject* object, LBStatus* status) override {
    const auto* row = static_cast<LPMatrixRow*>(object);
    std::string text = std::to_string(lineNumber) + ":";
    for (int i = 0; i < row->getColumnCount(); ++i) {
      if (i > 0) text += '|';
      appendEscaped(text, row->getColumnView(i));
    }
    if (!continuationLine.isEmpty()) {
      text += " +";
      appendEscaped(text, continuationLine.view());
    }
    rows.push_back(text);
    return status;
  }

  bool endsOpenRow(const LBString& line) override { return line.startsWith("R"); }

  // Rows with too many tokens are delivered on even lines only.
  bool onErrorParsingRow() override {
    rows.push_back(std::to_string(lineNumber) + ":error " + std::to_string(static_cast<int>(getRowError())));
    return lineNumber % 2 == 0;
  }

 private:
  void add(const char* name, const char* delimiter, const char* readUpTo, const char* optional, int columns) {
    LBArrayOb entries;
    if (optional != nullptr) {
      for (std::string_view rest = optional; !rest.empty();) {
        const std::size_t blank = std::min(rest.find(' '), rest.size());
        auto* entry = new LBArrayWord();
        for (std::string_view numbers = rest.substr(0, blank); !numbers.empty();) {
          const std::size_t slash = std::min(numbers.find('/'), numbers.size());
          entry->add(static_cast<std::uint16_t>(std::atoi(std::string(numbers.substr(0, slash)).c_str())));
          numbers.remove_prefix(std::min(slash + 1, numbers.size()));
        }
        entries.add(entry);
        rest.remove_prefix(std::min(blank + 1, rest.size()));
      }
    }
    LBArrayWord map;
    for (int c = 0; c < columns; ++c) map.add(static_cast<std::uint16_t>(c));
    auto* entry = new LPMatrixMapData(1, delimiter, readUpTo, optional != nullptr ? &entries : nullptr,
                                      columns > 0 ? &map : nullptr, false);
    entry->setName(name);
    mapTable->addChild(entry);
  }

  static void appendEscaped(std::string& text, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      if (byte < 0x20 || byte >= 0x7f || c == '|' || c == '\\') {
        text += "\\x";
        text += kHex[byte >> 4];
        text += kHex[byte & 15];
      } else {
        text += c;
      }
    }
  }
};

std::vector<std::string> readRows(const std::string& input, bool quoted, bool fromFile) {
  std::vector<std::string> rows;
  if (fromFile) {
    TempDir dir;
    LBString path(dir.write("rows.txt", input).string());
    SplitReader reader(&path, quoted);
    LBStatus status;
    reader.parse(&status);
    rows = std::move(reader.rows);
  } else {
    CMemFile file(input);
    SplitReader reader(&file, quoted);
    LBStatus status;
    reader.parse(&status);
    rows = std::move(reader.rows);
  }
  return rows;
}

// Reads the input with every path there is, with and without quoted tokens, and expects each to
// give what the byte-by-byte path gives from memory: a file is read by another line source, which
// must cut the same lines. A failure names the first row that differs.
void expectSameOnEveryPath(const std::string& input, bool fromFile, const std::string& what) {
  PathGuard guard;
  for (bool quoted : {true, false}) {
    ASSERT_TRUE(arvel::detail::useSplitterPath(SplitterPath::Scalar));
    const std::vector<std::string> expected = readRows(input, quoted, false);
    for (SplitterPath path : kPaths) {
      if ((path == SplitterPath::Scalar && !fromFile) || !arvel::detail::useSplitterPath(path)) continue;
      const std::vector<std::string> rows = readRows(input, quoted, fromFile);
      if (rows == expected) continue;
      std::size_t first = 0;
      while (first < rows.size() && first < expected.size() && rows[first] == expected[first]) ++first;
      ADD_FAILURE() << what << (fromFile ? ", from a file" : ", from memory") << (quoted ? ", quoted" : "")
                    << ": path " << arvel::detail::splitterPathName(path) << " differs at row " << first << ": "
                    << (first < rows.size() ? rows[first] : "(none)") << "\n  byte by byte from memory: "
                    << (first < expected.size() ? expected[first] : "(none)");
      return;
    }
  }
}

// Lines made mostly of what rows are made of, and of what breaks them: quotes, delimiters of
// every row type, tabs, carriage returns, NUL and bytes above 127.
class LineMaker {
 public:
  explicit LineMaker(std::uint64_t seed) : random_(seed) {}

  std::string line(std::size_t length) {
    static constexpr char kStarts[] = {'R', 'R', 'R', 'S', 'H', 'G', 'W', 'T', 'Z', ' ', '(', 'x', '"', 'E'};
    std::string text(1, kStarts[random_() % sizeof kStarts]);
    if (random_() % 4 != 0) text += ' ';
    while (text.size() < length) text += byte();
    text.resize(length);
    return text;
  }

  char byte() {
    static constexpr char kOthers[] = ",;|-.()ENDend\t\r\0";
    const std::uint64_t pick = random_() % 100;
    if (pick < 30) return ' ';
    if (pick < 42) return '"';
    if (pick < 67) return static_cast<char>('0' + random_() % 10);
    if (pick < 77) return kOthers[random_() % (sizeof kOthers - 1)];
    if (pick < 82) return static_cast<char>(0x80 + random_() % 128);
    return static_cast<char>('a' + random_() % 26);
  }

  std::size_t below(std::size_t limit) { return static_cast<std::size_t>(random_() % limit); }

 private:
  std::mt19937_64 random_;
};

// The lengths at and around each width the paths read at once, and a few beyond.
constexpr std::size_t kEdgeLengths[] = {0,  1,  2,  3,  14, 15, 16, 17,  18,  30,  31,  32,  33,  34,
                                        62, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 191, 192, 193};

TEST(LPRowSplitterTest, TheEnvironmentOrTheProcessorChoosesThePath) {
  const char* wanted = std::getenv("QUILLMARK_SPLITTER");
  SplitterPath expected = SplitterPath::Scalar;
  for (SplitterPath path : kPaths) {
    if (arvel::detail::hasSplitterPath(path)) expected = path;
  }
  for (SplitterPath path : kPaths) {
    if (wanted != nullptr && std::string_view(wanted) == arvel::detail::splitterPathName(path) &&
        arvel::detail::hasSplitterPath(path))
      expected = path;
  }
  EXPECT_EQ(arvel::detail::splitterPathName(arvel::detail::splitterPath()),
            std::string_view(arvel::detail::splitterPathName(expected)));
  EXPECT_TRUE(arvel::detail::hasSplitterPath(SplitterPath::Scalar));
}

TEST(LPRowSplitterTest, RandomAndHostileLines) {
  LineMaker maker(20261225);
  for (int round = 0; round < 40; ++round) {
    std::string input;
    for (int i = 0; i < 60; ++i) {
      const std::size_t length =
          maker.below(3) == 0 ? kEdgeLengths[maker.below(std::size(kEdgeLengths))] : maker.below(120);
      input += maker.line(length);
      input += maker.below(8) == 0 ? "\r\n" : "\n";
    }
    // The last line may lack its line feed.
    if (round % 2 == 1) input += maker.line(maker.below(80));
    expectSameOnEveryPath(input, false, "round " + std::to_string(round));
  }
}

// Every line length around the widths, with one quote (or a quote and a blank, or two quotes) at
// every position near each block edge: where a token starts, ends or closes across an edge.
TEST(LPRowSplitterTest, QuotesAndTokensAtEveryBlockEdge) {
  static constexpr std::string_view kMarks[] = {"\"", "\" ", " \"", "\"\"", " \"\" ", "\"x\" ", "  "};
  for (std::size_t length : kEdgeLengths) {
    std::string input;
    for (std::string_view mark : kMarks) {
      for (std::size_t at = 0; at + mark.size() <= length; ++at) {
        std::string line = "R " + std::string(length, 'a');
        line.resize(length);
        // Blanks every seven bytes, so that tokens start and end everywhere too.
        for (std::size_t k = 2; k < length; k += 7) line[k] = ' ';
        line.replace(at, mark.size(), mark);
        if (line.empty() || line[0] != 'R') line.insert(0, "R ");
        input += line + "\n";
        std::string group = line;
        group[0] = 'H';
        for (char& c : group) c = c == ' ' && (&c - group.data()) % 3 == 0 ? ',' : c;
        input += group + "\n";
      }
    }
    expectSameOnEveryPath(input, false, "lines of " + std::to_string(length) + " bytes");
  }
}

// A line that is only quotes, or only blanks and quotes, of every length up to a few blocks.
TEST(LPRowSplitterTest, LinesFullOfQuotes) {
  std::string input;
  for (std::size_t length = 1; length < 200; ++length) {
    input += "R " + std::string(length, '"') + "\n";
    std::string mixed = "R ";
    for (std::size_t k = 0; k < length; ++k) mixed += k % 3 == 2 ? ' ' : '"';
    input += mixed + "\n";
    input += "G\n" + std::string(length, '"') + "\n\" , \"" + std::string(length, ',') + "\nEND\n";
  }
  expectSameOnEveryPath(input, false, "quotes");
}

// Long lines: tokens and quoted tokens thousands of bytes long, and a line longer than the block
// the file is read in, so that lines cross the block's end and one is spilled.
TEST(LPRowSplitterTest, LongLinesFromAFile) {
  LineMaker maker(7);
  std::string input;
  for (int i = 0; i < 400; ++i) input += maker.line(maker.below(300)) + "\n";
  input += "R \"" + std::string(5000, 'q') + " \" " + std::string(9000, 'w') + "\n";
  input += "S " + std::string(70000, ';') + "x\n";
  input += "R " + std::string(100000, 'y') + " z\n";
  for (int i = 0; i < 3000; ++i) input += maker.line(maker.below(100)) + (i % 5 == 0 ? "\r\n" : "\n");
  expectSameOnEveryPath(input, true, "long lines");
  expectSameOnEveryPath(input, false, "long lines");
}

// One input cut at every byte, from memory and from a file: the last line (and the copy the memory
// source makes of its last bytes) ends everywhere.
TEST(LPRowSplitterTest, InputsCutAtEveryByte) {
  LineMaker maker(11);
  std::string input = "T 1 2 \"3 4\"\ntext line\nG\n(\"a\", \"b\")\nEND\n";
  while (input.size() < 700) input += maker.line(maker.below(70)) + (maker.below(4) == 0 ? "\r\n" : "\n");
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    const std::string part = input.substr(0, cut);
    expectSameOnEveryPath(part, false, "cut at " + std::to_string(cut));
    if (cut % 5 == 0 || cut + 70 > input.size()) expectSameOnEveryPath(part, true, "cut at " + std::to_string(cut));
  }
}

// A file is read to its end as it is when read, not as it was when opened: rows appended after the
// open are read too, and a file cut shorter ends where it ends now (a read that ends at the size
// the file had when opened ends the file without another read).
TEST(LPRowSplitterTest, AFileIsReadToItsEndAsItIsWhenRead) {
  struct Case {
    const char* what;
    std::string opened;  // the file when opened
    std::string read;    // the file when read
  };
  const std::string longRow = "S " + std::string(70000, 'x') + "\n";  // longer than one read
  const Case cases[] = {
      {"as opened", "S a\nS b\n", "S a\nS b\n"},
      {"no line feed at the end", "S a\nS b", "S a\nS b"},
      {"grown", "S a\nS b\n", "S a\nS b\nS c\nS d\n"},
      {"cut shorter", "S a\nS b\nS c\n", "S a\n"},
      {"empty when opened", "", "S a\n"},
      {"a long row, grown", longRow, longRow + longRow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path path = dir.write("rows.txt", c.opened);
    LBInputFile file = LBFolder::open(dir.path().c_str()).openFile("rows.txt");
    ASSERT_TRUE(file.isOpen()) << file.failure();
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.read;
    LBString name(path.string());
    SplitReader reader(&name, false);
    reader.setInputFile(std::move(file));
    LBStatus status;
    reader.parse(&status);
    const std::vector<std::string> expected = readRows(c.read, false, false);
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(reader.rows, expected);
  }
}

}  // namespace
