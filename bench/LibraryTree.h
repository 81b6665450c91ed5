#pragma once
// A symbol library shaped like a real one, for the benchmarks of the tool over whole libraries:
// symbol files in folders of very different sizes (a few large families, many small ones), 2 to
// 200 pins a symbol (most with few), pins named as parts name them (numbered signals, and many alike:
// GND, VCC, VDD, VSS, NC, so that a symbol often repeats a name), each pin with its number, a body,
// a few texts and properties.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.h"

namespace bench {

struct LibraryTree {
  int symbols = 0;
  int folders = 0;
  long long bytes = 0;
  long long pins = 0;
  std::string largestFolder;  // its name
  int largestSymbols = 0;
};

// One symbol of `pins` pins.
inline std::string librarySymbol(Random& random, int pins) {
  static const char* const kAlike[] = {"GND", "GND", "GND", "VCC", "VDD", "VSS", "NC", "GND"};
  const int perSide = (pins + 1) / 2;
  const int width = 100 * random.between(6, 16);
  const int height = 100 * (perSide + 1);
  const std::string w = std::to_string(width), h = std::to_string(height);
  std::string css;
  css.reserve(static_cast<std::size_t>(pins) * 110 + 600);
  css += "P \"QVX_LMAN_SYM_OUTLINE\" \"-300,0," + std::to_string(width + 300) + "," + h +
         "\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0\n";
  css += "L 0 0 " + w + " 0 -1 4\nL " + w + " 0 " + w + " " + h + " -1 4\nL " + w + " " + h + " 0 " + h +
         " -1 4\nL 0 " + h + " 0 0 -1 4\n";
  if (random.between(0, 3) == 0) css += "A " + std::to_string(width / 2) + " 50 30 0 360 4\n";
  for (int i = 0; i < pins; ++i) {
    const bool left = i < perSide;
    const int y = 100 * ((left ? i : i - perSide) + 1);
    const std::string ys = std::to_string(y);
    const std::string name = random.between(0, 3) == 0 ? std::string(random.pick(kAlike))
                                                         : (left ? "IN" : "OUT") + std::to_string(i);
    if (left) {
      css += "C 0 " + ys + " \"" + name + "\" 40 " + ys + " 0 1 47 2 L\n";
    } else {
      css += "C " + w + " " + ys + " \"" + name + "\" " + std::to_string(width - 40) + " " + ys + " 0 1 47 0 R\n";
    }
    css += "X \"PIN_NUMBER\" \"" + std::to_string(i + 1) + "\" " + (left ? "-150 " : std::to_string(width + 150) + " ") +
           std::to_string(y + 10) + " 0 0 47 0 0 0 0 0 1 0 4\n";
  }
  css += "P \"REFDES\" \"U?\" 0 " + std::to_string(height + 60) + " 0.00 0.00 47 0 0 1 0 0 1 0 4\n";
  css += "P \"PART_NAME\" \"PART" + std::to_string(random.between(0, 99999)) + "\" 0 " +
         std::to_string(height + 140) + " 0.00 0.00 47 0 0 1 0 0 1 0 4\n";
  css += "P \"DESCRIPTION\" \"A part with " + std::to_string(pins) + " pins\" 0 0 0.00 0.00 47 0 0 0 0 0 0 0 4\n";
  css += "T 20 20 0 0 47 0 0 0 0 4 4\nbody\n";
  return css;
}

// Most symbols have few pins; some have many.
inline int libraryPins(Random& random) {
  const int kind = random.between(0, 99);
  if (kind < 55) return random.between(2, 8);
  if (kind < 85) return random.between(9, 40);
  if (kind < 97) return random.between(41, 100);
  return random.between(101, 200);
}

// Writes about `symbols` symbols in `folders` folders below `root`; folder i holds a share of them
// that falls as 1 / (i + 1)^0.7, from about 1,600 in the largest to about 40 in the smallest at the
// default sizes.
inline LibraryTree writeLibraryTree(const std::filesystem::path& root, int symbols = 22000, int folders = 200) {
  Random random(0x51ab5eedu);
  double weights = 0;
  for (int i = 0; i < folders; ++i) weights += std::pow(i + 1, -0.7);
  LibraryTree tree;
  for (int i = 0; i < folders; ++i) {
    const int count = std::max(1, static_cast<int>(std::lround(symbols * std::pow(i + 1, -0.7) / weights)));
    char folder[48];
    std::snprintf(folder, sizeof folder, "Family_%03d", i);
    std::filesystem::create_directories(root / folder);
    for (int s = 0; s < count; ++s) {
      const int pins = libraryPins(random);
      const std::string css = librarySymbol(random, pins);
      char name[48];
      std::snprintf(name, sizeof name, "SYM%03d_%05d.css", i, s);
      std::ofstream(root / folder / name, std::ios::binary) << css;
      tree.bytes += static_cast<long long>(css.size());
      tree.pins += pins;
    }
    tree.symbols += count;
    ++tree.folders;
    if (count > tree.largestSymbols) {
      tree.largestSymbols = count;
      tree.largestFolder = folder;
    }
  }
  return tree;
}

}  // namespace bench
