// How the reader's cost grows with rows that a hostile file makes long or many: bubble groups of
// many lines, files of nothing but bad lines, one line of 100 MB. Prints figures, asserts nothing.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "LACssParser.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

// A host whose callbacks only count the records.
class CountingReader final : public LACssParser {
 public:
  using LACssParser::LACssParser;
  // Starts at zero with each new reader, so a count belongs to one parse.
  long long records = 0;

  void onArc(LACssArc*) override { ++records; }
  void onBodyProp(LACssBodyProp*) override { ++records; }
  void onBubbleGroup(LACssBubbleGroup*) override { ++records; }
  void onConnection(LACssConnection*) override { ++records; }
  void onPinProp(LACssPinProp*) override { ++records; }
  void onText(LACssText*) override { ++records; }
  void onThickLine(LACssThickLine*) override { ++records; }
  void onThinLine(LACssThinLine*) override { ++records; }
  void onImage(LACssImage*) override { ++records; }
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}
};

// One case of the table in main: `make` is called with `lines` and returns the whole text of the
// file to read.
struct Input {
  std::string name;
  long long lines;
  std::string (*make)(long long lines);
};

// The count covers the lines inside the group: 2 gives four lines in the file, namely B, two name
// pairs and END.
std::string groupWithEnd(long long lines) {
  std::string css = "B\n";
  for (long long i = 0; i < lines; ++i) css += "(\"A\",\"B\")\n";
  return css + "END\n";
}

// The group is followed by an L row where END would stand, so the reader meets another row after a
// million group lines.
std::string groupWithoutEnd(long long lines) {
  std::string css = "B\n";
  for (long long i = 0; i < lines; ++i) css += "(\"A\",\"B\")\n";
  return css + "L 0 0 1 1 -1 4\n";
}

// Every line misses its colour: each is listed in errorLines once.
std::string missingValues(long long lines) {
  std::string css;
  for (long long i = 0; i < lines; ++i) css += "L 0 0 1 1\n";
  return css;
}

std::string unknownRows(long long lines) {
  std::string css;
  for (long long i = 0; i < lines; ++i) css += "Q 1 2 3\n";
  return css;
}

// Ignores its argument, for the length is fixed. 100 * 1000 * 1000 still fits a 32-bit int, and
// the file shows as 95.4 MiB because the table counts in units of 1024 * 1024.
std::string oneLongLine(long long) {
  return "P \"NAME\" \"" + std::string(100 * 1000 * 1000, 'v') + "\" 0 0 0 0 22 0 0 0 0 1 1 0 4\n";
}

void run(const fs::path& dir, const Input& input, int repeat) {
  const fs::path path = dir / "input.css";
  long long bytes = 0;
  {
    // The text is freed at the end of this block, before the timing starts; the reader gets its
    // input from the file.
    const std::string css = input.make(input.lines);
    bytes = static_cast<long long>(css.size());
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // A short write ends the program, since figures for a truncated input would mislead.
    if (file == nullptr || std::fwrite(css.data(), 1, css.size(), file) != css.size()) {
      std::perror(path.c_str());
      std::exit(1);
    }
    std::fclose(file);
  }
  long long records = 0;
  // Each run builds a fresh reader, so construction and opening the file are part of the time, and
  // `records` ends up with the last run's count.
  const double seconds = bestOf(repeat, [&] {
    LBString name(path.string());
    CountingReader reader(&name);
    LBStatus status;
    reader.parse(&status);
    records = reader.records;
  });
  char perMillion[32] = "-";
  // Makes cases of different length comparable: 0.002 s for 10^4 lines gives 0.200. An equal
  // figure at 10^6 lines means linear cost, while quadratic cost would show about a hundred times
  // as much. A single line keeps the "-".
  if (input.lines > 1) std::snprintf(perMillion, sizeof perMillion, "%.3f", seconds / input.lines * 1e6);
  std::printf("  %-32s %8lld lines %7.1f MiB %7.3f s %7s s per million lines %7.1f MiB/s (%lld records)\n",
              input.name.c_str(), input.lines, mib(static_cast<double>(bytes)), seconds, perMillion,
              mib(static_cast<double>(bytes)) / seconds, records);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.substr(0, 9) == "--repeat=") {
      repeat = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr, "usage: %s [--repeat=N]  (runs per figure, the best one counts; 3)\n", argv[0]);
      return 2;
    }
  }
  // The group with END comes in three sizes, each ten times the last, so that growth can be read
  // down the per-million column.
  const Input inputs[] = {
      {"bubble group, 10^4 lines", 10000, groupWithEnd},
      {"bubble group, 10^5 lines", 100000, groupWithEnd},
      {"bubble group, 10^6 lines", 1000000, groupWithEnd},
      {"bubble group without END, 10^6", 1000000, groupWithoutEnd},
      {"missing values, 10^4 lines", 10000, missingValues},
      {"missing values, 10^6 lines", 1000000, missingValues},
      {"unknown rows, 10^6 lines", 1000000, unknownRows},
      {"one line of 100 MB", 1, oneLongLine},
  };
  const fs::path dir = makeTempDir("quillmark-bench");
  std::printf("Reading from a file, best of %d runs:\n", repeat);
  // The cases share one file name, and opening it with "wb" discards the previous case, so just
  // one input lies on disk at a time.
  for (const Input& input : inputs) run(dir, input, repeat);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
