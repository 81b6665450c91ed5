#pragma once
// Symbol libraries made by the tests of the tool: files in folders and the rows they hold.
#include <filesystem>
#include <map>
#include <regex>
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

// Every file below a folder with its bytes, by relative path; links are listed as links.
inline std::map<std::string, std::string> treeOf(const std::filesystem::path& folder) {
  std::map<std::string, std::string> tree;
  for (auto it = std::filesystem::recursive_directory_iterator(folder); it != std::filesystem::recursive_directory_iterator(); ++it) {
    const std::string name = std::filesystem::relative(it->path(), folder).string();
    if (it->is_symlink()) {
      tree[name] = "link";
    } else if (it->is_directory()) {
      tree[name + "/"] = "";
    } else {
      tree[name] = readFile(it->path());
    }
  }
  return tree;
}

// The messages without the summary's time and speed, which differ from run to run, and with the
// output folder's name in place of `output`.
inline std::string withoutTimes(const std::string& err, const std::string& output = "") {
  std::string text = std::regex_replace(err, std::regex(", [0-9.]+ s, [0-9]+ files/s"), "");
  for (std::size_t at = 0; !output.empty() && (at = text.find(output, at)) != std::string::npos;) {
    text.replace(at, output.size(), "OUT");
  }
  return text;
}
