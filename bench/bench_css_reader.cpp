// Speed and memory of the CSS reader, printed as figures; nothing is asserted. See README.md.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "IdleReader.h"
#include "LACssParser.h"
#include "mfc/CMemFile.h"

namespace {

using namespace bench;

namespace fs = std::filesystem;

// `write` and `run` replace the benchmark: main checks `write` first, then `run`, and returns
// after either one.
struct Options {
  double megabytes = 20;
  int smallFiles = 10000;
  int repeat = 3;
  std::string write;  // only write the large file there
  std::string run;    // only run one reader on a file, as a whole process: idle:FILE or strtok:FILE
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // Returns the text after the prefix, or nullptr when the argument doesn't start with it:
    // "--files=250" gives "250". An empty value such as "--mb=" still gives a non-null pointer, so
    // its branch is taken.
    auto value = [&](std::string_view name) -> const char* {
      return arg.substr(0, name.size()) == name ? argv[i] + name.size() : nullptr;
    };
    if (const char* v = value("--mb=")) {
      options.megabytes = std::atof(v);
    } else if (const char* v = value("--files=")) {
      options.smallFiles = std::atoi(v);
    } else if (const char* v = value("--repeat=")) {
      // The minimum over the runs starts at 1e300, so at least one run must replace it.
      options.repeat = std::max(1, std::atoi(v));
    } else if (const char* v = value("--write=")) {
      options.write = v;
    } else if (const char* v = value("--run=")) {
      options.run = v;
    } else {
      std::fprintf(stderr,
                   "usage: %s [--mb=N] [--files=N] [--repeat=N] [--write=FILE] [--run=idle:FILE|strtok:FILE]\n"
                   "  --mb      size of the large file in MiB (20); memory is also measured at ten times it\n"
                   "  --files   number of small symbol files (10000)\n"
                   "  --repeat  runs per figure, the best one counts (3)\n"
                   "  --write   only write the large file to FILE (to profile a reader on it)\n"
                   "  --run     only read FILE once, with the idle reader or the strtok tokenizer\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}


// Appends rows to a file; continuation lines (a T row's text, a B row's names and END) are lines
// of the row before them.
class RowWriter {
 public:
  // Exits when the file can't be opened, so the other methods may rely on file_ being non-null.
  explicit RowWriter(const fs::path& path) : file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  // The destructor closes file_, so a copy would close the same stream twice.
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;
  // Up to 1 MiB may still be waiting in the buffer, so it is written before the close. The file is
  // complete only once the writer has gone out of scope; read it after that.
  ~RowWriter() {
    flush();
    std::fclose(file_);
  }

  // The implicit `this` counts as argument 1 for the attribute, hence 2 for the format and 3 for
  // the first value.
  __attribute__((format(printf, 2, 3))) void row(const char* format, ...) {
    ++rows_;
    std::va_list args;
    va_start(args, format);
    char text[512];
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full row would have had, not what it stored. A row of 600
    // characters would be cut to the 511 that `text` holds beside its terminator.
    buffer_.append(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
    buffer_ += '\n';
    // Collects about 1 MiB per write, which also bounds the memory held however large the file
    // gets.
    if (buffer_.size() > (1u << 20)) flush();
  }
  // Leaves rows_ alone, so that rows() equals the number of records a reader should deliver;
  // benchLargeFile compares the two.
  void line(std::string_view text) {
    buffer_.append(text);
    buffer_ += '\n';
  }

  long long rows() const { return rows_; }
  // Includes what is still in the buffer, so writeLargeFile can test its target after each symbol
  // without forcing a write.
  long long bytes() const { return written_ + static_cast<long long>(buffer_.size()); }

 private:
  void flush() {
    // The size is added to written_ before the buffer is cleared, which keeps bytes() unchanged by
    // a flush.
    std::fwrite(buffer_.data(), 1, buffer_.size(), file_);
    written_ += static_cast<long long>(buffer_.size());
    buffer_.clear();
  }

  std::FILE* file_;
  std::string buffer_;
  long long rows_ = 0;
  long long written_ = 0;
};

const char* const kPinNames[] = {"A", "B", "CLK", "D0", "D1", "D7", "EN", "OE_N", "Q", "Q_N", "RESET_N", "VCC", "GND"};
const char* const kPinTypes[] = {"input", "output", "bidirectional", "open collector", "power in"};
const char* const kTexts[] = {"U?", "Vcc 3.3 V", "reset in", "74HC00", "quad 2-input nand gate"};
const char* const kImages[] = {"logo.bmp", "chip top.png", "arrow.bmp"};
struct Property {
  const char* name;
  const char* value;
};
const Property kProperties[] = {
    {"DESCRIPTION", "quad 2-input nand gate"}, {"PART_NAME", "74HC00"},
    {"VENDOR", "Acme Semiconductors Inc"},    {"FOOTPRINT", "SOIC 14 narrow body"},
    {"VALUE", "10 k"},                          {"DATASHEET", "http://example.com/ds/74hc00.pdf"},
};
const int kSizes[] = {22, 29, 34, 47};

// One symbol as the CSS writer lays it out: outline, body graphics, texts, an image, pins with
// their properties, body properties, a bubble group and the final blank line.
void writeSymbol(RowWriter& out, Random& random) {
  // Sizes are multiples of 100: widths from 200 to 600, heights from 200 to 1000. The draws from
  // `random` come in a fixed sequence, so adding, dropping or reordering one changes the rest of
  // the generated data and makes figures incomparable with earlier runs.
  const int width = 100 * random.between(2, 6);
  const int height = 100 * random.between(2, 10);
  const int colour = random.between(0, 15);
  out.row("P \"QVX_LMAN_SYM_OUTLINE\" \"0,0,%d,%d\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0", width, height);
  out.row("L 0 0 %d 0 -1 %d", width, colour);
  out.row("L %d 0 %d %d -1 %d", width, width, height, colour);
  out.row("L %d %d 0 %d -1 %d", width, height, height, colour);
  out.row("L 0 0 0 %d -1 %d", height, colour);
  for (int i = 0; i < 2; ++i) {
    out.row("M %d %d %d %d %d %d", random.between(0, width), random.between(0, height), random.between(0, width),
            random.between(0, height), random.between(0, 1) ? -1 : 2, colour);
  }
  out.row("A %d %d %d %d %d %d", width / 2, height / 2, random.between(5, 50), random.between(0, 1) * 90,
          random.between(0, 1) ? 360 : 270, colour);
  for (int i = 0; i < 2; ++i) {
    const char* text = random.pick(kTexts);
    // The next to last field is the length of the text on the following line, 6 for "74HC00". It
    // must be taken from the same string that line() writes.
    out.row("T %d %d %d 0 %d 0 0 %d 0 %d %d", random.between(0, width), height - 29 * i, random.between(0, 3) * 90,
            random.pick(kSizes), random.between(0, 2), static_cast<int>(std::strlen(text)), colour);
    out.line(text);
  }
  // An image is a T row too; what tells it apart is its text line, for example
  // "$QVX_IMAGE|logo.bmp|64|32". It counts as one row.
  out.row("T %d %d 0 0 47 0 0 1 %d %d 1", random.between(0, width), random.between(0, height), -30, 30);
  char image[96];
  std::snprintf(image, sizeof image, "$QVX_IMAGE|%s|%d|%d", random.pick(kImages), 64, 32);
  out.line(image);

  // Even pins go left and odd ones right, and pin / 2 picks the height: pins 0 and 1 lie at y =
  // 50, pin 5 on the right at 50 + 100 * 2 = 250. Each pin adds three rows, one C and two X, so a
  // symbol has 16 + 3 * pins rows, from 28 to 52.
  const int pins = random.between(4, 12);
  for (int pin = 0; pin < pins; ++pin) {
    const bool left = pin % 2 == 0;
    const int x = left ? -50 : width + 50;
    const int y = 50 + 100 * (pin / 2);
    const char* name = random.pick(kPinNames);
    const int size = random.pick(kSizes);
    // About one pin in four takes the longer C layout, which has a 1 and extra coordinates where
    // the short one has a 0, so both forms of the row get read.
    if (random.between(0, 3) == 0) {
      out.row("C %d %d \"%s\" %d %d 1 %d %d %d %d %d 1 %d %d %s", x, y, name, x + 20, y + 5, random.between(0, 1),
              x, y, left ? x + 30 : x - 30, y, size, left ? 0 : 2, left ? "L" : "R");
    } else {
      out.row("C %d %d \"%s\" %d %d 0 1 %d %d %s", x, y, name, x + 20, y + 5, size, left ? 0 : 2, left ? "L" : "R");
    }
    out.row("X \"PIN_NUMBER\" \"%d\" %d %d 0.00 0.00 22 0 0 %d 0 1 1 0 %d", pin + 1, x + 10, y + 10, left ? 0 : 2,
            colour);
    out.row("X \"PIN_TYPE\" \"%s\" %d %d 0.00 0.00 22 0 0 0 0 0 0 0 %d", random.pick(kPinTypes), x, y, colour);
  }
  for (int i = 0; i < 3; ++i) {
    // Picked independently, so one symbol may carry the same property name more than once.
    const Property& property = random.pick(kProperties);
    out.row("P \"%s\" \"%s\" %d %d %d.00 0.00 %d 0 0 %d 0 %d %d 0 %d", property.name, property.value,
            random.between(0, width), -20 * (i + 1), random.between(0, 1) * 90, random.pick(kSizes),
            random.between(0, 2), random.between(0, 1), random.between(0, 1), colour);
  }
  // The B row alone is counted; the name pair and END go through line() and belong to the same
  // record.
  out.row("B");
  out.line("(\"A\",\"B\")");
  out.line("END");
  out.row("P \"HAS_FIXED_SIZE\" \"%dB\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0", random.between(1, 4));
  out.line("");
}

// A host whose callbacks only count the records.
class CountingReader final : public LACssParser {
 public:
  using LACssParser::LACssParser;
  long long records = 0;
  // Holds a real time only if noteFirstRecord was set before parsing and at least one record
  // arrived; check `records` before using it.
  Clock::time_point firstRecord{};

  void onArc(LACssArc*) override { count(); }
  void onBodyProp(LACssBodyProp*) override { count(); }
  void onBubbleGroup(LACssBubbleGroup*) override { count(); }
  void onConnection(LACssConnection*) override { count(); }
  void onPinProp(LACssPinProp*) override { count(); }
  void onText(LACssText*) override { count(); }
  void onThickLine(LACssThickLine*) override { count(); }
  void onThinLine(LACssThinLine*) override { count(); }
  void onImage(LACssImage*) override { count(); }
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}

  // Noting when the first record arrives times the set-up of the small files.
  bool noteFirstRecord = false;

 private:
  void count() {
    // The increment returns the old value, so the test holds for the first record only. Later
    // records stop at that comparison, and the clock is read at most once per reader.
    if (records++ == 0 && noteFirstRecord) firstRecord = Clock::now();
  }
};

// The reader is given a pointer to `name`, so `name` is declared first and thereby outlives it.
__attribute__((noinline)) void readIdle(const fs::path& path) {
  LBString name(path.string());
  IdleReader reader(&name);
  LBStatus status;
  reader.parse(&status);
}

// Copied out of the reader before it is destroyed, so that callers can check the outcome of a run.
struct ReadResult {
  long long records = 0;
  bool hasErrors = false;
};

__attribute__((noinline)) ReadResult readFile(const fs::path& path) {
  LBString name(path.string());
  CountingReader reader(&name);
  LBStatus status;
  reader.parse(&status);
  return {reader.records, reader.hasErrors};
}

ReadResult readMemory(CMemFile& file) {
  CountingReader reader(&file);
  LBStatus status;
  reader.parse(&status);
  return {reader.records, reader.hasErrors};
}

// The work that no reader of the format can avoid: read the bytes, cut lines and blank-separated
// tokens, and convert every token to a number.
// Not inlined, so that profilers can tell it apart.
__attribute__((noinline)) double baseline(const fs::path& path) {
  // A file that can't be opened yields 0 at once.
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  std::vector<char> buffer(64 * 1024);
  std::size_t begin = 0, end = 0;
  double sum = 0;
  auto convert = [&](const char* first, const char* last) {
    long integer = 0;
    // Tries an integer first and reparses as a real only if the scan stopped at a point or an
    // exponent: "0.00" stops after the first 0 and is read again in full. A quoted token fails at
    // its first character, leaves `integer` at 0 and adds nothing.
    auto [ptr, error] = std::from_chars(first, last, integer);
    if (error == std::errc() && ptr != last && (*ptr == '.' || *ptr == 'e' || *ptr == 'E')) {
      double real = 0;
      std::from_chars(first, last, real);
      sum += real;
    } else {
      sum += static_cast<double>(integer);
    }
  };
  auto splitLine = [&](const char* first, const char* last) {
    // Drops the carriage return of a CRLF line, which would otherwise cling to the last token.
    if (last > first && last[-1] == '\r') --last;
    while (first < last) {
      while (first < last && *first == ' ') ++first;
      const char* token = first;
      while (first < last && *first != ' ') ++first;
      // Trailing blanks end the scan without a token, so the empty range isn't converted.
      if (first > token) convert(token, first);
    }
  };
  for (bool atEnd = false; !atEnd;) {
    // Moves the unfinished last line to the front to make room. With 65536 bytes read and the last
    // line feed at index 65500, begin is 65501 and 35 bytes are kept. The ranges may overlap,
    // hence memmove.
    if (begin > 0) {
      std::memmove(buffer.data(), buffer.data() + begin, end - begin);
      end -= begin;
      begin = 0;
    }
    // A full buffer here holds one line without its line feed. Without growing, fread would be
    // asked for 0 bytes, return 0 and be mistaken for the end of the file.
    if (end == buffer.size()) buffer.resize(buffer.size() * 2);
    std::size_t got = std::fread(buffer.data() + end, 1, buffer.size() - end, file);
    end += got;
    // Only a read of 0 bytes ends the loop; a short read simply leads to another round.
    atEnd = got == 0;
    for (;;) {
      const char* first = buffer.data() + begin;
      const auto* feed = static_cast<const char*>(std::memchr(first, '\n', end - begin));
      if (feed == nullptr) break;
      splitLine(first, feed);
      begin = static_cast<std::size_t>(feed - buffer.data()) + 1;
    }
    // The last line may lack a line feed and would otherwise be skipped.
    if (atEnd && begin < end) splitLine(buffer.data() + begin, buffer.data() + end);
  }
  std::fclose(file);
  return sum;
}





// The tokenizer a host would write by hand: getline, strtok at blanks, atoi of every token.
__attribute__((noinline)) long long strtokTokenizer(const fs::path& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return 0;
  char* line = nullptr;
  std::size_t capacity = 0;
  long long sum = 0;
  // getline allocates `line` and enlarges it as needed, reusing it from call to call, so it is
  // freed once after the loop.
  while (getline(&line, &capacity, file) >= 0) {
    // strtok cuts the line in place, and having \r and \n among the separators strips the line end
    // as well. atoi reads "0.00" as 0, so this sum is not meant to equal that of baseline().
    for (char* token = std::strtok(line, " \r\n"); token != nullptr; token = std::strtok(nullptr, " \r\n"))
      sum += std::atoi(token);
  }
  std::free(line);
  std::fclose(file);
  return sum;
}

// `copies` times the file's bytes, one after the other.
void repeatFile(const fs::path& from, const fs::path& to, int copies) {
  // If either file can't be opened, nothing is copied and no error is raised.
  std::FILE* out = std::fopen(to.c_str(), "wb");
  std::vector<char> block(1 << 20);
  for (int i = 0; i < copies && out != nullptr; ++i) {
    // Opened anew for each copy, so that reading starts at the first byte again.
    std::FILE* in = std::fopen(from.c_str(), "rb");
    for (std::size_t n; in != nullptr && (n = std::fread(block.data(), 1, block.size(), in)) > 0;)
      std::fwrite(block.data(), 1, n, out);
    if (in != nullptr) std::fclose(in);
  }
  if (out != nullptr) std::fclose(out);
}

struct LargeFile {
  long long rows = 0;
  long long bytes = 0;
};

// Stops after the first symbol that reaches the target, so the file ends on a whole symbol and may
// be slightly larger than asked: 20 MiB means at least 20,971,520 bytes. The seed is fixed, so
// equal sizes give equal files. The parent folder must exist.
LargeFile writeLargeFile(const fs::path& path, double megabytes) {
  RowWriter out(path);
  Random random;
  const auto target = static_cast<long long>(megabytes * 1024 * 1024);
  while (out.bytes() < target) writeSymbol(out, random);
  // Both counts are taken before `out` is destroyed and are already final, because bytes()
  // includes the buffered tail.
  return {out.rows(), out.bytes()};
}

// Whole processes, as a user would time them from outside: `wc -l`, and this program reading the
// file once with the idle reader and once with the strtok tokenizer (each started anew, so that
// loading, start and exit count). Pinned to one core by whoever runs the benchmark (taskset).
void benchProcesses(const fs::path& path, const Options& options, Goals& goals) {
  // On Linux this link names the running executable, so the children run this same program
  // whatever argv[0] or the current folder is.
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  double wcSeconds = 1e300, readerSeconds = 1e300, strtokSeconds = 1e300;
  // Takes at least five runs even if fewer were asked for, since start and exit of a process add
  // noise to such short times.
  for (int i = 0; i < std::max(options.repeat, 5); ++i) {
    wcSeconds = std::min(wcSeconds, secondsOfProgram({"wc", "-l", path.string()}));
    readerSeconds = std::min(readerSeconds, secondsOfProgram({self, "--run=idle:" + path.string()}));
    strtokSeconds = std::min(strtokSeconds, secondsOfProgram({self, "--run=strtok:" + path.string()}));
  }
  // secondsOfProgram returns -1 on failure and the minimum keeps it, so one failed run is enough
  // to end up here. The ratios would be meaningless, so no goals are added.
  if (wcSeconds <= 0 || readerSeconds <= 0 || strtokSeconds <= 0) {
    std::printf("  whole processes: a program did not run\n");
    return;
  }
  std::printf("  whole processes, best of %d (run under taskset for one core):\n", std::max(options.repeat, 5));
  std::printf("    wc -l                      %8.4f s\n", wcSeconds);
  std::printf("    reader, empty callbacks    %8.4f s  %5.1f x wc -l\n", readerSeconds, readerSeconds / wcSeconds);
  std::printf("    getline + strtok + atoi    %8.4f s  %5.1f x wc -l\n", strtokSeconds, strtokSeconds / wcSeconds);
  // Lower is better: 0.10 s against 0.25 s gives 0.40, which just meets the goal.
  goals.add("process: reader with empty callbacks / getline+strtok+atoi tokenizer", readerSeconds / strtokSeconds, 0.4);
  goals.add("process: reader with empty callbacks / wc -l", readerSeconds / wcSeconds, 16);
}

void benchLargeFile(const fs::path& dir, const Options& options, Goals& goals) {
  const fs::path path = dir / "large.css";
  const LargeFile large = writeLargeFile(path, options.megabytes);
  const long long rows = large.rows;
  const long long bytes = large.bytes;
  std::printf("Large file: %.1f MiB, %lld rows of every type\n", mib(static_cast<double>(bytes)), rows);

  // Memory first, while the parent holds nothing large that the children would inherit. The same
  // rows ten times over show whether memory grows with the file.
  const fs::path tenfold = dir / "large10.css";
  repeatFile(path, tenfold, 10);
  // The child that does nothing gives the level to subtract from the other two, as it starts from
  // the same parent.
  const long emptyKib = peakKibOfChild([] {});
  const long readKib = peakKibOfChild([&] { readFile(path); });
  const long readTenfoldKib = peakKibOfChild([&] { readFile(tenfold); });
  // Removed as soon as it is measured; at the default size it takes about 200 MiB of disk.
  fs::remove(tenfold);
  const double aboveEmpty = (readKib - emptyKib) / 1024.0;
  const double aboveEmptyTenfold = (readTenfoldKib - emptyKib) / 1024.0;
  std::printf("  peak resident memory: empty run %.1f MiB; reading the file %.1f MiB more, ten times the file %.1f MiB more\n",
              emptyKib / 1024.0, aboveEmpty, aboveEmptyTenfold);

  ReadResult result;
  // Storing the sums in a volatile keeps the compiler from dropping the tokenizers' work as
  // unused.
  volatile double sink = 0;
  double readerSeconds = 1e300, baselineSeconds = 1e300, idleSeconds = 1e300, strtokSeconds = 1e300;
  // Alternating the four keeps a slow moment of the machine from favouring any.
  for (int i = 0; i < options.repeat; ++i) {
    // Overwritten in each run; the last run's counts are checked against the rows at the end.
    readerSeconds = std::min(readerSeconds, secondsOf([&] { result = readFile(path); }));
    baselineSeconds = std::min(baselineSeconds, secondsOf([&] { sink = sink + baseline(path); }));
    idleSeconds = std::min(idleSeconds, secondsOf([&] { readIdle(path); }));
    strtokSeconds = std::min(strtokSeconds, secondsOf([&] { sink = sink + static_cast<double>(strtokTokenizer(path)); }));
  }
  double memorySeconds = 0;
  {
    // The copy of the file lives only in this block, so its memory is released before
    // benchProcesses starts children. Filling it is not part of the time.
    CMemFile memory;
    {
      std::FILE* file = std::fopen(path.c_str(), "rb");
      std::vector<char> block(1 << 20);
      for (std::size_t n; file != nullptr && (n = std::fread(block.data(), 1, block.size(), file)) > 0;) {
        memory.Write(block.data(), n);
      }
      if (file != nullptr) std::fclose(file);
    }
    memorySeconds = bestOf(options.repeat, [&] { readMemory(memory); });
  }

  // Uses the row and byte counts of the large file for all five readers, so the lines differ by
  // time alone: 700,000 rows in 0.1 s show as 7.00 M rows/s.
  auto line = [&](const char* what, double seconds) {
    std::printf("  %-26s %8.3f s %8.2f M rows/s %8.1f MiB/s\n", what, seconds, rows / seconds / 1e6,
                mib(static_cast<double>(bytes)) / seconds);
  };
  std::printf("  best of %d runs:\n", options.repeat);
  line("reader, from the file", readerSeconds);
  line("reader, from memory", memorySeconds);
  line("reader, empty callbacks", idleSeconds);
  line("baseline, from the file", baselineSeconds);
  line("getline + strtok + atoi", strtokSeconds);
  benchProcesses(path, options, goals);
  goals.add("reader with counting callbacks / from_chars baseline", readerSeconds / baselineSeconds, 1.5);
  goals.add("reader with empty callbacks / getline+strtok+atoi tokenizer", idleSeconds / strtokSeconds, 0.4);
  char figure[96];
  std::snprintf(figure, sizeof figure, "reader memory above an empty run, %.0f MiB file", mib(static_cast<double>(bytes)));
  goals.add(figure, aboveEmpty, 16, "Mi");
  std::snprintf(figure, sizeof figure, "reader memory above an empty run, %.0f MiB file", 10 * mib(static_cast<double>(bytes)));
  goals.add(figure, aboveEmptyTenfold, 16, "Mi");
  // At the default size the second file holds about 180 MiB more, yet the peak may rise by 1 MiB
  // at most, which a reader that kept its input could not meet.
  goals.add("growth of reader memory from the file to ten times it (flat)", aboveEmptyTenfold - aboveEmpty, 1, "Mi");
  // A mismatch means that the times describe a reader that skipped or misread rows. It is printed
  // as a note and doesn't change the exit status.
  if (result.records != rows || result.hasErrors) {
    std::printf("  note: the reader delivered %lld records for %lld rows%s\n", result.records, rows,
                result.hasErrors ? " and reported errors" : "");
  }
}

void benchSmallFiles(const fs::path& dir, const Options& options, Goals& goals) {
  // With no files the averages below would divide by zero, so the whole section and its goal are
  // left out.
  if (options.smallFiles <= 0) return;
  const fs::path folder = dir / "small";
  fs::create_directory(folder);
  std::vector<fs::path> paths;
  long long rows = 0;
  // One generator runs through all the files, so they differ from each other but are the same in
  // each run of the program.
  Random random;
  for (int i = 0; i < options.smallFiles; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "s%05d.css", i);
    paths.push_back(folder / name);
    // Goes out of scope at the end of each pass, which writes out and closes the file before
    // anything reads it.
    RowWriter out(paths.back());
    writeSymbol(out, random);
    rows += out.rows();
  }

  // Set-up is everything before the first record: constructing the reader, building its map table,
  // opening the file and reading its first block.
  double totalSeconds = 1e300, setupSeconds = 0;
  for (int run = 0; run < options.repeat; ++run) {
    double setup = 0;
    double total = secondsOf([&] {
      for (const fs::path& path : paths) {
        // Started before the name and the reader are built, so that their construction counts as
        // set-up.
        auto start = Clock::now();
        LBString name(path.string());
        CountingReader reader(&name);
        reader.noteFirstRecord = true;
        LBStatus status;
        reader.parse(&status);
        // Without a record firstRecord still holds its default value, and the difference would be
        // nonsense.
        if (reader.records > 0) setup += std::chrono::duration<double>(reader.firstRecord - start).count();
      }
    });
    // Keeps the set-up time of the fastest run rather than the smallest one seen, so that the
    // percentage compares two parts of the same run.
    if (total < totalSeconds) {
      totalSeconds = total;
      setupSeconds = setup;
    }
  }
  // The same readers on an empty memory file: construction and map table without any input.
  const double bareSeconds = bestOf(options.repeat, [&] {
    // One new memory file and reader for each symbol file, so this total divides by the same
    // number of files as the one above.
    for (std::size_t i = 0; i < paths.size(); ++i) {
      CMemFile empty;
      readMemory(empty);
    }
  });

  // A double, so that the averages below aren't cut to whole numbers.
  const double files = static_cast<double>(paths.size());
  std::printf("Small files: %zu symbol files, %.1f rows each on average\n", paths.size(), rows / files);
  std::printf("  reading them all: %.3f s, %.1f us per file (best of %d runs)\n", totalSeconds,
              totalSeconds / files * 1e6, options.repeat);
  std::printf("  per-file set-up before the first record: %.1f us per file, %.0f%% of the time\n",
              setupSeconds / files * 1e6, 100 * setupSeconds / totalSeconds);
  std::printf("    of which constructing the reader and building its map table: %.1f us per file, %.0f%%\n",
              bareSeconds / files * 1e6, 100 * bareSeconds / totalSeconds);
  // For example, 0.03 s of set-up in a total of 0.25 s is 12 %, within the goal of 15.
  goals.add("share of per-file set-up in reading the small files", 100 * setupSeconds / totalSeconds, 15, "%");
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  // The two single-purpose modes return before the scratch folder is made, so they leave nothing
  // to clean up.
  if (!options.write.empty()) {
    const LargeFile large = writeLargeFile(options.write, options.megabytes);
    std::printf("%s: %.1f MiB, %lld rows\n", options.write.c_str(), mib(static_cast<double>(large.bytes)), large.rows);
    return 0;
  }
  // benchProcesses starts this program again with --run, so this branch is what its children
  // execute. It must do no other work, or that work would be counted in their times.
  if (!options.run.empty()) {
    const std::string_view run = options.run;
    if (run.substr(0, 5) == "idle:") {
      readIdle(std::string(run.substr(5)));
    } else if (run.substr(0, 7) == "strtok:") {
      // Printing the sum also makes use of the result, so the tokenizing can't be optimized away.
      std::printf("%lld\n", strtokTokenizer(std::string(run.substr(7))));
    } else {
      std::fprintf(stderr, "--run takes idle:FILE or strtok:FILE\n");
      return 2;
    }
    return 0;
  }
  const fs::path dir = makeTempDir("quillmark-bench");
  Goals goals;
  // Goes first because its memory figures need a parent that holds little; the small-file section
  // builds a list of paths.
  benchLargeFile(dir, options, goals);
  benchSmallFiles(dir, options, goals);
  goals.print();
  std::error_code ignored;
  // A failed removal is ignored, so the program still returns 0 once the figures are out.
  fs::remove_all(dir, ignored);
  return 0;
}
