// Speed of importing the whole installed kicad-symbols library (and lepton-eda's symbols) into CSS
// text in memory, printed as figures; nothing is asserted. See README.md.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "LAGedaSymbolReader.h"
#include "LAKicadSymbolReader.h"
#include "LAKicadSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDSymbol.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

// One source file held in memory. The path stays with the bytes because it serves for sorting, for
// printed names and for naming gEDA symbols.
struct Input {
  fs::path path;
  std::string bytes;
};

std::vector<Input> load(const fs::path& folder, const std::string& extension) {
  std::vector<Input> inputs;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty range instead of an
  // exception. main relies on this: an empty result means the package is not installed.
  for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
    // extension() includes the dot, so callers pass ".kicad_sym" and not "kicad_sym".
    if (!entry.is_regular_file() || entry.path().extension() != extension) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.push_back({entry.path(), std::string(std::istreambuf_iterator<char>(in), {})});
  }
  // Directory order is unspecified; sorting by path makes the libraries come in the same order on
  // each run.
  std::sort(inputs.begin(), inputs.end(), [](const Input& a, const Input& b) { return a.path < b.path; });
  return inputs;
}

double totalBytes(const std::vector<Input>& inputs) {
  double bytes = 0;
  for (const Input& input : inputs) bytes += static_cast<double>(input.bytes.size());
  return bytes;
}

// What no S-expression reader can avoid: one pass over every byte, telling parentheses, strings
// and atoms apart.
std::size_t scanBaseline(const std::string& bytes) {
  std::size_t lists = 0;
  bool inString = false;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (inString) {
      // Steps over the escaped character, so \" does not end the string. c still holds the
      // backslash, so the next test fails. A backslash as the last byte just ends the loop.
      if (c == '\\') ++i;
      if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '(') {
      // Counts only parentheses outside strings: (a "(" (b)) gives 2, as the one in quotes is
      // passed over.
      ++lists;
    }
  }
  return lists;
}

// Totals of one importAll call; cssBytes stays 0 when no text is asked for.
struct Counts {
  std::size_t symbols = 0;
  std::size_t cssBytes = 0;
};

// makeReader is called once per input and yields a reader whose next() is called until it returns
// false. This lets the KiCad and gEDA readers share one loop.
template <class MakeReader>
Counts importAll(const std::vector<Input>& inputs, MakeReader makeReader, bool writeCss) {
  Counts counts;
  for (const Input& input : inputs) {
    auto reader = makeReader(input);
    LAImportedSymbol symbol;
    while (reader->next(symbol)) {
      ++counts.symbols;
      // Only the length is kept. The text is released at the end of the statement, so the texts of
      // a whole library never pile up in memory.
      if (writeCss) counts.cssBytes += LAVellumSymbolWriter::symbolText(*symbol.symbol, "/nonexistent").size();
    }
  }
  return counts;
}

void report(const char* what, double seconds, double bytes, std::size_t symbols) {
  // MB here means 1000000 bytes: 150000000 bytes in 0.5 s print as 300.0 MB/s. The scan passes 0
  // symbols and so shows a rate of 0.
  std::printf("  %-58s %7.3f s  %7.1f MB/s  %9.0f symbols/s\n", what, seconds, bytes / 1e6 / seconds,
              static_cast<double>(symbols) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  // The only argument is the number of runs; anything below 1, or text that is no number, becomes
  // 1.
  const int repeat = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const std::vector<Input> kicad = load("/usr/share/kicad/symbols", ".kicad_sym");
  // A machine without the package is no failure, so the status is 0. Past this point kicad has at
  // least one element, which max_element below needs before its result is dereferenced.
  if (kicad.empty()) {
    std::printf("bench_kicad_import: the kicad-symbols package is not installed; nothing to measure\n");
    return 0;
  }
  const double bytes = totalBytes(kicad);
  // The readers work on bytes already loaded, so no disk time enters the import figures.
  const auto kicadReader = [](const Input& input) { return LAKicadSymbolReader::fromMemory(input.bytes); };
  Counts counts;
  std::printf("kicad-symbols: %zu libraries, %.1f MB in memory (best of %d)\n", kicad.size(), bytes / 1e6, repeat);
  std::size_t lists = 0;
  const double scan = bestOf(repeat, [&] {
    // Reset in every run, so that the printed count is that of one pass and not the sum over all
    // repeats.
    lists = 0;
    for (const Input& input : kicad) lists += scanBaseline(input.bytes);
  });
  report("baseline: one pass telling lists, strings and atoms apart", scan, bytes, 0);
  const double read = bestOf(repeat, [&] { counts = importAll(kicad, kicadReader, false); });
  report("read into data-model symbols", read, bytes, counts.symbols);
  // Does the reading again with writing added, so the gap to the figure before is the cost of
  // making CSS text. counts now holds this pass, whose cssBytes is printed next.
  const double css = bestOf(repeat, [&] { counts = importAll(kicad, kicadReader, true); });
  report("read and written as CSS text", css, bytes, counts.symbols);
  std::printf("  %zu symbols and units, %.1f MB of CSS text, %zu lists\n", counts.symbols, counts.cssBytes / 1e6, lists);

  // Writing the imported symbols back as KiCad libraries.
  std::vector<std::vector<std::unique_ptr<LDSymbol>>> symbols(kicad.size());
  for (std::size_t i = 0; i < kicad.size(); ++i) {
    // This import is not timed. It keeps the symbols, one inner vector per library, so that the
    // loop below measures writing alone.
    auto reader = kicadReader(kicad[i]);
    LAImportedSymbol symbol;
    while (reader->next(symbol)) symbols[i].push_back(std::move(symbol.symbol));
  }
  std::size_t written = 0;
  const double write = bestOf(repeat, [&] {
    written = 0;
    for (const auto& library : symbols) {
      std::vector<LDSymbol*> list;
      // The writer gets plain pointers; ownership stays with symbols, which must outlive the list.
      for (const auto& symbol : library) list.push_back(symbol.get());
      written += LAKicadSymbolWriter::libraryText(list).size();
    }
  });
  // The rate refers to the bytes written, not to those read as in the figures above.
  report("imported symbols written as KiCad libraries", write, static_cast<double>(written), counts.symbols);

  // The largest library is one job of a conversion on all cores: its time bounds the whole run,
  // whose goal is at most twice a copy of the libraries' files to disk (cp -r and sync).
  const Input& largest = *std::max_element(kicad.begin(), kicad.end(),
                                           [](const Input& a, const Input& b) { return a.bytes.size() < b.bytes.size(); });
  Counts largestCounts;
  const double alone = bestOf(repeat, [&] { largestCounts = importAll({largest}, kicadReader, true); });
  std::printf("  %s (%.1f MB):\n", largest.path.filename().c_str(), largest.bytes.size() / 1e6);
  report("the largest library alone, read and written as CSS text", alone, static_cast<double>(largest.bytes.size()),
         largestCounts.symbols);
  const fs::path copies = makeTempDir("bench_kicad_import");
  double copy = 1e300;
  for (int i = 0; i < repeat; ++i) {
    // A new target for each run: cp -r into an existing folder would put the copy inside it
    // instead of beside it.
    const fs::path target = copies / std::to_string(i);
    const double seconds = secondsOf([&] {
      // sync makes the time include bringing the data to disk, not just into the page cache. It is
      // skipped if the program reports a negative time.
      if (secondsOfProgram({"cp", "-r", "/usr/share/kicad/symbols", target.string()}) >= 0) ::sync();
    });
    copy = std::min(copy, seconds);
  }
  fs::remove_all(copies);
  // The second figure is a ratio: 1.0 s for the library against 0.8 s for the copy prints 1.25.
  std::printf("  cp -r and sync of the libraries: %.3f s; the largest library alone takes %.2f of it (goal of a\n"
              "  whole conversion on all cores: at most 2)\n",
              copy, alone / copy);

  // Memory: the largest library read in a child, against a child that does nothing.
  const long idle = peakKibOfChild([] {});
  // Both children start from the same parent with all libraries loaded, so subtracting the idle
  // one leaves what this import adds.
  const long reading = peakKibOfChild([&] { importAll({largest}, kicadReader, true); });
  std::printf("  reading %s (%.1f MB): %.1f MiB of memory beyond an idle child\n", largest.path.filename().c_str(),
              largest.bytes.size() / 1e6, (reading - idle) / 1024.0);

  const std::vector<Input> lepton = load("/usr/share/lepton-eda/sym", ".sym");
  // This part is optional; without the package nothing is printed for it.
  if (!lepton.empty()) {
    const double leptonBytes = totalBytes(lepton);
    const auto gedaReader = [](const Input& input) {
      // The symbol's name is passed separately, taken from the file name without its extension:
      // resistor-1.sym gives resistor-1.
      return LAGedaSymbolReader::fromMemory(input.bytes, input.path.stem().string());
    };
    std::printf("lepton-eda: %zu symbols, %.1f MB in memory\n", lepton.size(), leptonBytes / 1e6);
    // Overwrites counts, which is fine here because the KiCad figures have all been printed.
    const double geda = bestOf(repeat, [&] { counts = importAll(lepton, gedaReader, true); });
    report("read and written as CSS text", geda, leptonBytes, counts.symbols);
  }
  return 0;
}
