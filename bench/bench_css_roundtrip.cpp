// Speed and memory of the CSS round trip, building a symbol and writing it back, against the
// reader alone; printed as figures, nothing is asserted. See README.md.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "IdleReader.h"
#include "LargeSymbol.h"
#include "LACssParser.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDSymbol.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;

struct Options {
  // The usage text in parseOptions repeats both defaults, so a change here needs one there too.
  double megabytes = 32;
  int repeat = 3;
};

// Returns false at the first argument it does not know, after printing the usage; main then stops
// before any file is made.
bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--mb=")) {
      // The prefix --mb= is five characters long, so the number starts at argv[i] + 5.
      options.megabytes = std::atof(argv[i] + 5);
    } else if (arg.starts_with("--repeat=")) {
      // atoi yields 0 for text that is no number. The floor of 1 keeps at least one timed run;
      // with none, the best times in run would stay at 1e300.
      options.repeat = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--mb=N] [--repeat=N]\n"
                   "  --mb      size of the generated symbol file in MiB (32)\n"
                   "  --repeat  runs per speed figure, the best one counts (3)\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

// The baseline of run: the reader and write ratios there divide by the time this takes. The reader
// holds the path by pointer, so path is declared first and outlives it.
void readIdle(const fs::path& file) {
  LBString path(file.string());
  IdleReader reader(&path);
  LBStatus status;
  reader.parse(&status);
}

// The file text: every entry followed by a line feed.
std::string writeCss(LDSymbol& symbol, const fs::path& folder) {
  return LAVellumSymbolWriter::symbolText(symbol, folder.c_str());
}

void writeFile(const fs::path& path, std::string_view text) {
  // The stream is a temporary, destroyed at the end of this statement. That flushes and closes the
  // file, so its size and content are complete when the function returns.
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string readText(const fs::path& path) {
  // Binary mode keeps line ends untouched, which the byte for byte comparison in run needs.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const fs::path& dir, const Options& options) {
  const fs::path file = dir / "large.css";
  long long rows = 0;
  {
    // The block ends the life of the generated text before any child is measured; only the row
    // count is kept.
    const SymbolText symbol = generateSymbol(options.megabytes);
    writeFile(file, symbol.text());
    rows = symbol.rows();
  }
  for (const char* image : kImages) writeFile(dir / image, "BM image");
  // The memory child writes with one folder and the timed runs with the other, so both must exist
  // before either starts.
  for (const char* output : {"memory", "out"}) fs::create_directory(dir / output);
  const auto bytes = static_cast<double>(fs::file_size(file));
  std::printf("Symbol file: %.1f MiB, %lld rows of every type in one symbol\n", mib(bytes), rows);

  // Memory first, while the parent holds nothing large that the children would inherit.
  const long emptyKib = peakKibOfChild([] {});
  const long builtKib = peakKibOfChild([&] { Built built = build(file); });
  // Peaks come in KiB, so the difference times 1024 is bytes. For a file of 33554432 bytes, 98304
  // KiB more than the empty child gives 3.0 times the file.
  const double builtTimes = (builtKib - emptyKib) * 1024.0 / bytes;
  std::printf("  peak resident memory of the built symbol: %.1f MiB more than an empty child, %.1f times the file\n",
              (builtKib - emptyKib) / 1024.0, builtTimes);
  // The symbol is still alive while its text is made, so this peak covers both together.
  const long roundTripKib = peakKibOfChild([&] {
    Built built = build(file);
    std::string text = writeCss(*built.symbol, dir / "memory");
  });
  std::printf(
      "  peak resident memory: empty child %.1f MiB, read + build + write %.1f MiB: %.1f MiB more, "
      "%.1f times the file\n",
      emptyKib / 1024.0, roundTripKib / 1024.0, (roundTripKib - emptyKib) / 1024.0,
      (roundTripKib - emptyKib) * 1024.0 / bytes);

  // Larger than any real time, so the first run replaces each of them.
  double readSeconds = 1e300, buildSeconds = 1e300, writeSeconds = 1e300;
  Built built;
  std::string written;
  for (int i = 0; i < options.repeat; ++i) {
    readSeconds = std::min(readSeconds, secondsOf([&] { readIdle(file); }));
    built = {};  // the symbol of the run before is deleted outside the timing
    buildSeconds = std::min(buildSeconds, secondsOf([&] { built = build(file); }));
    written.clear();
    // Lets go of the previous run's text before the clock starts; otherwise the assignment below
    // would release it inside the timing.
    written.shrink_to_fit();
    writeSeconds = std::min(writeSeconds, secondsOf([&] { written = writeCss(*built.symbol, dir / "out"); }));
  }

  struct Figure {
    const char* what;
    double seconds;
  };
  const Figure figures[] = {
      {"reader, idle host (baseline)", readSeconds},
      {"build: parse + takeSymbol", buildSeconds},
      {"write: accept + join", writeSeconds},
  };
  std::printf("  best of %d runs:\n", options.repeat);
  for (const Figure& figure : figures) {
    // The last column divides by the reader's time, so the baseline row shows 1.00. As an example
    // of the rate, 3000000 rows in 0.5 s print as 6.00 M rows/s.
    std::printf("  %-30s %8.3f s %8.2f M rows/s %8.1f MiB/s %6.2f x baseline\n", figure.what, figure.seconds,
                rows / figure.seconds / 1e6, mib(bytes) / figure.seconds, figure.seconds / readSeconds);
  }
  if (built.hasErrors) std::printf("  note: the builder reported errors\n");
  // Compares the text of the last run only; a difference is printed and does not stop the
  // benchmark.
  std::printf("  written text: %.1f MiB, %s\n", mib(static_cast<double>(written.size())),
              written == readText(file) ? "the same as the file" : "differs from the file");

  // Whole processes on a 20 MiB file: one builds the symbol and deletes it, one only reads the file
  // with an idle host. Both pay their start and exit alike.
  const fs::path small = dir / "process.css";
  // The size is fixed at 20, whatever --mb says, so the process figures compare across runs with
  // different options.
  writeFile(small, generateSymbol(20).text());
  double buildProcess = 1e300, readProcess = 1e300;
  for (int i = 0; i < options.repeat; ++i) {
    readProcess = std::min(readProcess, secondsOfChild([&] { readIdle(small); }));
    // The returned symbol is not kept, so it is destroyed at the end of the statement, inside the
    // child, and its deletion counts.
    buildProcess = std::min(buildProcess, secondsOfChild([&] { build(small); }));
  }
  std::printf("  whole process on a %.0f MiB file: read only %.3f s, build and delete %.3f s\n",
              mib(static_cast<double>(fs::file_size(small))), readProcess, buildProcess);

  Goals goals;
  goals.add("builder (LACssSymbolBuilder into a symbol) / the reader alone", buildSeconds / readSeconds, 1.5);
  goals.add("process building a 20 MiB file and deleting it / one only reading it", buildProcess / readProcess, 2);
  goals.add("writing the built symbol back as CSS / the reader alone", writeSeconds / readSeconds, 1.5);
  char figure[96];
  // The name carries the file's real size, so it is put together here. The buffer stays alive
  // until print has run.
  std::snprintf(figure, sizeof figure, "peak memory of a built %.0f MiB symbol / the file's size", mib(bytes));
  goals.add(figure, builtTimes, 3);
  goals.print();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  // Status 2 tells wrong arguments apart from a finished run, which returns 0.
  if (!parseOptions(argc, argv, options)) return 2;
  const fs::path dir = makeTempDir("quillmark-roundtrip");
  run(dir, options);
  std::error_code ignored;
  // The overload with an error code keeps a failed cleanup from throwing after the figures are
  // printed.
  fs::remove_all(dir, ignored);
  return 0;
}
