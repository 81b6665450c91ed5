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
#include "LACssParser.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDSymbol.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;

struct Options {
  double megabytes = 32;
  int repeat = 3;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg.starts_with("--mb=")) {
      options.megabytes = std::atof(argv[i] + 5);
    } else if (arg.starts_with("--repeat=")) {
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

// xorshift64 with a fixed seed, so that every run reads the same bytes.

// Rows of one symbol file, laid out as the CSS writer writes them, so that the writer's text can
// be compared with the file. A T row's text line and a bubble group's lines belong to their row.
class SymbolText {
 public:
  __attribute__((format(printf, 2, 3))) void row(const char* format, ...) {
    ++rows_;
    std::va_list args;
    va_start(args, format);
    char text[2048];
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    text_.append(text, static_cast<std::size_t>(std::clamp<int>(n, 0, sizeof text - 1)));
    text_ += '\n';
  }
  void line(std::string_view text) {
    text_.append(text);
    text_ += '\n';
  }

  long long rows() const { return rows_; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  long long rows_ = 0;
};

const char* const kPinTypes[] = {"input", "output", "bidirectional", "open collector", "power in"};
const char* const kTexts[] = {"U?", "Vcc 3.3 V", "reset in", "74HC00", "quad 2-input nand gate"};
const char* const kImages[] = {"logo.bmp", "chip top.png", "arrow.bmp"};
const char* const kProperties[][2] = {
    {"DESCRIPTION", "quad 2-input nand gate"},
    {"VENDOR", "Acme Semiconductors, Inc"},
    {"FOOTPRINT", "SOIC 14 narrow body"},
    {"DATASHEET", "http://example.com/ds/74hc00.pdf"},
};
const char* const kParameters[][2] = {{"VALUE", "10 k"}, {"TOLERANCE", "5 %"}, {"DELAY", "2 ns"}};
// Text sizes that a data-model height reproduces exactly.
const int kSizes[] = {22, 29, 34, 47};
constexpr int kChunkLength = 255;
const char kPropertyRow[] = "%c \"%s\" \"%s\" %d %d %d 0 %d 0 0 %d 0 %d %d 0 %d";

// A value longer than one row, written as the rows NAME0, NAME1, ... of 255 characters each.
void longProperty(SymbolText& out, char letter, const std::string& name, std::string_view value, int x,
                  int y) {
  for (std::size_t at = 0, chunk = 0; at < value.size(); at += kChunkLength, ++chunk) {
    const std::string part(value.substr(at, kChunkLength));
    out.row(kPropertyRow, letter, (name + std::to_string(chunk)).c_str(), part.c_str(), x, y, 0, 22, 0, 0, 1,
            4);
  }
}

// One block of a large symbol: body graphics, texts, an image, pins with their properties, body
// properties (one of them a parameter, one of them long) and a bubble group. Names carry the
// block's number, for a symbol has one property and one pin of a name.
void writeBlock(SymbolText& out, Random& random, int block) {
  const int left = 400 * (block % 100);
  const int top = 1000 * (block / 100);
  const int colour = random.between(0, 15);
  out.row("L %d %d %d %d -1 %d", left, top, left + 300, top, colour);
  out.row("L %d %d %d %d -1 %d", left + 300, top, left + 300, top + 800, colour);
  out.row("M %d %d %d %d %d %d", left, top + 800, left + 300, top + 800, random.between(0, 1) ? -1 : 2,
          colour);
  out.row("L %d %d %d %d 3 %d", left, top, left, top + 800, colour);
  out.row("A %d %d %d %d %d %d", left + 150, top + 400, random.between(5, 50), random.between(0, 1) * 90,
          random.between(0, 1) ? 360 : 270, colour);
  for (int i = 0; i < 2; ++i) {
    const char* text = random.pick(kTexts);
    out.row("T %d %d %d 0 %d 0 0 %d 0 %zu %d", left + 10, top + 780 - 30 * i, random.between(0, 3) * 90,
            random.pick(kSizes), random.between(0, 2), std::string_view(text).size(), colour);
    out.line(text);
  }
  out.row("T %d %d 0 0 47 0 0 1 %d %d 1", left + 100, top + 100, top + 84, top + 116);
  char image[96];
  std::snprintf(image, sizeof image, "$QVX_IMAGE|%s|%d|%d", random.pick(kImages), 32, 32);
  out.line(image);

  const int pins = random.between(4, 12);
  for (int pin = 0; pin < pins; ++pin) {
    const bool onLeft = pin % 2 == 0;
    const int x = onLeft ? left - 50 : left + 350;
    const int y = top + 50 + 100 * (pin / 2);
    const int size = random.pick(kSizes);
    if (random.between(0, 3) == 0) {
      out.row("C %d %d \"P%d_%d\" %d %d 1 %d %d %d %d %d 1 %d %d %s", x, y, block, pin, x + 20, y + 5,
              random.between(0, 1), x, y, onLeft ? x + 30 : x - 30, y, size, onLeft ? 0 : 2,
              onLeft ? "L" : "R");
    } else {
      out.row("C %d %d \"P%d_%d\" %d %d 0 1 %d %d %s", x, y, block, pin, x + 20, y + 5, size, onLeft ? 0 : 2,
              onLeft ? "L" : "R");
    }
    out.row(kPropertyRow, 'X', "PIN_NUMBER", std::to_string(pin + 1).c_str(), x + 10, y + 10, 0, 22,
            onLeft ? 0 : 2, 1, 1, colour);
    out.row(kPropertyRow, 'X', "PIN_TYPE", random.pick(kPinTypes), x, y, 0, 22, 0, 0, 0, colour);
  }

  char suffix[16];
  std::snprintf(suffix, sizeof suffix, "_%d", block);
  for (const auto& [name, value] : kProperties) {
    out.row(kPropertyRow, 'P', (std::string(name) + suffix).c_str(), value, left + 10, top - 20,
            random.between(0, 1) * 90, random.pick(kSizes), random.between(0, 2), random.between(0, 1),
            random.between(0, 1), colour);
  }
  const auto& parameter = random.pick(kParameters);
  out.row(kPropertyRow, 'P', (std::string(parameter[0]) + suffix).c_str(),
          (std::string(parameter[1]) + "\\PARAMETER").c_str(), left + 10, top - 40, 0, 22, 0, 0, 1, colour);
  std::string remark;
  for (int words = random.between(40, 90); words > 0; --words)
    remark += random.pick(kTexts) + std::string(", ");
  longProperty(out, 'P', std::string("REMARK") + suffix + "_", remark, left + 10, top - 60);
  char members[64];
  std::snprintf(members, sizeof members, "(\"P%d_0\",\"P%d_1\")", block, block);
  out.row("B");
  out.line(members);
  out.line("END");
}

SymbolText generateSymbol(double megabytes) {
  SymbolText out;
  Random random;
  const auto target = static_cast<std::size_t>(megabytes * 1024 * 1024);
  out.row("P \"QVX_LMAN_SYM_OUTLINE\" \"0,0,40000,200000\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0");
  for (int block = 0; out.text().size() < target; ++block) writeBlock(out, random, block);
  out.row("P \"HAS_FIXED_SIZE\" \"1B\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0");
  // The writer's last entry is a line feed of its own.
  out.line("\n");
  return out;
}

// The baseline: the reader with a host that does nothing with the records.
class IdleReader final : public LACssParser {
 public:
  using LACssParser::LACssParser;
  void onArc(LACssArc*) override {}
  void onBodyProp(LACssBodyProp*) override {}
  void onBubbleGroup(LACssBubbleGroup*) override {}
  void onConnection(LACssConnection*) override {}
  void onPinProp(LACssPinProp*) override {}
  void onText(LACssText*) override {}
  void onThickLine(LACssThickLine*) override {}
  void onThinLine(LACssThinLine*) override {}
  void onImage(LACssImage*) override {}
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}
};

void readIdle(const fs::path& file) {
  LBString path(file.string());
  IdleReader reader(&path);
  LBStatus status;
  reader.parse(&status);
}

struct Built {
  std::unique_ptr<LDSymbol> symbol;
  bool hasErrors = false;
};

// Images are looked up beside the file, as a host converting a folder of symbols would.
Built build(const fs::path& file) {
  LBString path(file.string());
  LACssSymbolBuilder builder(&path, "large");
  builder.setImageSearchFolder(file.parent_path().c_str());
  LBStatus status;
  builder.parse(&status);
  return {std::unique_ptr<LDSymbol>(builder.takeSymbol()), builder.hasErrors};
}

// The file text: every entry followed by a line feed.
std::string writeCss(LDSymbol& symbol, const fs::path& folder) {
  return LAVellumSymbolWriter::symbolText(symbol, folder.c_str());
}

void writeFile(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string readText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void run(const fs::path& dir, const Options& options) {
  const fs::path file = dir / "large.css";
  long long rows = 0;
  {
    const SymbolText symbol = generateSymbol(options.megabytes);
    writeFile(file, symbol.text());
    rows = symbol.rows();
  }
  for (const char* image : kImages) writeFile(dir / image, "BM image");
  for (const char* output : {"memory", "out"}) fs::create_directory(dir / output);
  const auto bytes = static_cast<double>(fs::file_size(file));
  std::printf("Symbol file: %.1f MiB, %lld rows of every type in one symbol\n", mib(bytes), rows);

  // Memory first, while the parent holds nothing large that the children would inherit.
  const long emptyKib = peakKibOfChild([] {});
  const long builtKib = peakKibOfChild([&] { Built built = build(file); });
  const double builtTimes = (builtKib - emptyKib) * 1024.0 / bytes;
  std::printf("  peak resident memory of the built symbol: %.1f MiB more than an empty child, %.1f times the file\n",
              (builtKib - emptyKib) / 1024.0, builtTimes);
  const long roundTripKib = peakKibOfChild([&] {
    Built built = build(file);
    std::string text = writeCss(*built.symbol, dir / "memory");
  });
  std::printf(
      "  peak resident memory: empty child %.1f MiB, read + build + write %.1f MiB: %.1f MiB more, "
      "%.1f times the file\n",
      emptyKib / 1024.0, roundTripKib / 1024.0, (roundTripKib - emptyKib) / 1024.0,
      (roundTripKib - emptyKib) * 1024.0 / bytes);

  double readSeconds = 1e300, buildSeconds = 1e300, writeSeconds = 1e300;
  Built built;
  std::string written;
  for (int i = 0; i < options.repeat; ++i) {
    readSeconds = std::min(readSeconds, secondsOf([&] { readIdle(file); }));
    built = {};  // the symbol of the run before is deleted outside the timing
    buildSeconds = std::min(buildSeconds, secondsOf([&] { built = build(file); }));
    written.clear();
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
    std::printf("  %-30s %8.3f s %8.2f M rows/s %8.1f MiB/s %6.2f x baseline\n", figure.what, figure.seconds,
                rows / figure.seconds / 1e6, mib(bytes) / figure.seconds, figure.seconds / readSeconds);
  }
  if (built.hasErrors) std::printf("  note: the builder reported errors\n");
  std::printf("  written text: %.1f MiB, %s\n", mib(static_cast<double>(written.size())),
              written == readText(file) ? "the same as the file" : "differs from the file");

  // Whole processes on a 20 MiB file: one builds the symbol and deletes it, one only reads the file
  // with an idle host. Both pay their start and exit alike.
  const fs::path small = dir / "process.css";
  writeFile(small, generateSymbol(20).text());
  double buildProcess = 1e300, readProcess = 1e300;
  for (int i = 0; i < options.repeat; ++i) {
    readProcess = std::min(readProcess, secondsOfChild([&] { readIdle(small); }));
    buildProcess = std::min(buildProcess, secondsOfChild([&] { build(small); }));
  }
  std::printf("  whole process on a %.0f MiB file: read only %.3f s, build and delete %.3f s\n",
              mib(static_cast<double>(fs::file_size(small))), readProcess, buildProcess);

  Goals goals;
  goals.add("builder (LACssSymbolBuilder into a symbol) / the reader alone", buildSeconds / readSeconds, 1.5);
  goals.add("process building a 20 MiB file and deleting it / one only reading it", buildProcess / readProcess, 2);
  goals.add("writing the built symbol back as CSS / the reader alone", writeSeconds / readSeconds, 1.5);
  char figure[96];
  std::snprintf(figure, sizeof figure, "peak memory of a built %.0f MiB symbol / the file's size", mib(bytes));
  goals.add(figure, builtTimes, 4);
  goals.print();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  const fs::path dir = makeTempDir("quillmark-roundtrip");
  run(dir, options);
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return 0;
}
