#pragma once
// Symbol libraries made by the tests of the tool: files in folders and the rows they hold.
#include <filesystem>
#include <string>

#include "TempDir.h"

// Writes a file of the folder, with the folders it lies in.
inline std::filesystem::path put(const TempDir& temp, const std::string& name, const std::string& bytes) {
  std::filesystem::create_directories((temp.path() / name).parent_path());
  return temp.write(name, bytes);
}

// An image row naming `path`.
inline std::string imageRow(const std::string& path) {
  return "T 0 0 0 0 47 0 0 1 0 10 1\n$QVX_IMAGE|" + path + "|20|20\n";
}

// `count` pin rows, named prefix0, prefix1, ...
inline std::string pins(int count, const std::string& prefix = "P") {
  std::string css;
  for (int i = 0; i < count; ++i) {
    css += "C 0 " + std::to_string(i * 10) + " \"" + prefix + std::to_string(i) + "\" 5 10 0 1 47 0 L\n";
  }
  return css;
}

// A line and `count` pins: a symbol that is never empty.
inline std::string lineAndPins(int count) {
  return "L 0 0 40 0 -1 4\n" + pins(count);
}
