#pragma once
// One large symbol file laid out as the CSS writer writes it, made from a fixed seed, and the
// symbol built from it: the input of the round-trip and writer benchmarks.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "BenchSupport.h"
#include "LACssSymbolBuilder.h"
#include "dovrin/LDSymbol.h"

namespace bench {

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

inline const char* const kPinTypes[] = {"input", "output", "bidirectional", "open collector", "power in"};
inline const char* const kTexts[] = {"U?", "Vcc 3.3 V", "reset in", "74HC00", "quad 2-input nand gate"};
inline const char* const kImages[] = {"logo.bmp", "chip top.png", "arrow.bmp"};
inline const char* const kProperties[][2] = {
    {"DESCRIPTION", "quad 2-input nand gate"},
    {"VENDOR", "Acme Semiconductors, Inc"},
    {"FOOTPRINT", "SOIC 14 narrow body"},
    {"DATASHEET", "http://example.com/ds/74hc00.pdf"},
};
inline const char* const kParameters[][2] = {{"VALUE", "10 k"}, {"TOLERANCE", "5 %"}, {"DELAY", "2 ns"}};
// Text sizes that a data-model height reproduces exactly.
inline const int kSizes[] = {22, 29, 34, 47};
inline constexpr int kChunkLength = 255;
inline const char kPropertyRow[] = "%c \"%s\" \"%s\" %d %d %d 0 %d 0 0 %d 0 %d %d 0 %d";

// A value longer than one row, written as the rows NAME0, NAME1, ... of 255 characters each.
inline void longProperty(SymbolText& out, char letter, const std::string& name, std::string_view value, int x,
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
inline void writeBlock(SymbolText& out, Random& random, int block) {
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

inline SymbolText generateSymbol(double megabytes) {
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

struct Built {
  std::unique_ptr<LDSymbol> symbol;
  bool hasErrors = false;
};

// Images are looked up beside the file, as a host converting a folder of symbols would.
inline Built build(const std::filesystem::path& file) {
  LBString path(file.string());
  LACssSymbolBuilder builder(&path, "large");
  builder.setImageSearchFolder(file.parent_path().c_str());
  LBStatus status;
  builder.parse(&status);
  return {std::unique_ptr<LDSymbol>(builder.takeSymbol()), builder.hasErrors};
}

}  // namespace bench
