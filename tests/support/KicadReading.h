#pragma once
// Reading written KiCad libraries in tests: with this library's reader (the fixed point), and with
// the independent reader of tests/kicad-reader (kicadts, from the npm registry, installed by
// tests/kicad-reader/install.sh), which the tests skip with a message where it is not installed.
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ImportReading.h"
#include "LACssSymbolBuilder.h"
#include "LAKicadSymbolReader.h"
#include "LAKicadSymbolWriter.h"
#include "TempDir.h"
#include "mfc/CMemFile.h"

// The symbols the CSS rows of an import build, as a host that reads those rows back would have them.
inline std::vector<std::unique_ptr<LDSymbol>> buildFromCss(const std::vector<ImportedCss>& css) {
  std::vector<std::unique_ptr<LDSymbol>> symbols;
  for (const ImportedCss& one : css) {
    CMemFile file(one.css);
    LACssSymbolBuilder builder(&file, one.name.c_str());
    LBStatus status;
    builder.parse(&status);
    symbols.emplace_back(builder.takeSymbol());
  }
  return symbols;
}

inline std::string writeLibrary(const std::vector<std::unique_ptr<LDSymbol>>& symbols,
                                std::map<std::string, int>* losses = nullptr) {
  std::vector<LDSymbol*> list;
  for (const auto& symbol : symbols) list.push_back(symbol.get());
  return LAKicadSymbolWriter::libraryText(list, losses);
}

inline ImportResult importKicadText(const std::string& text) {
  auto reader = LAKicadSymbolReader::fromMemory(text);
  return readAll(*reader);
}

// Where the independent reader is, or empty (with the reason in `why`) where it is not installed.
inline std::filesystem::path independentReader(std::string& why) {
  const std::filesystem::path folder = QUILLMARK_KICAD_READER;
  if (std::system("node --version >/dev/null 2>&1") != 0) {
    why = "node is not installed";
    return {};
  }
  if (!std::filesystem::exists(folder / "node_modules" / "kicadts")) {
    why = "the independent KiCad reader is not installed: run tests/kicad-reader/install.sh";
    return {};
  }
  return folder / "read-kicad.mjs";
}

struct IndependentRead {
  int exitCode = -1;
  std::string errors;
  std::vector<nlohmann::json> libraries;  // one per file read, in order
};

inline IndependentRead readIndependently(const std::filesystem::path& script,
                                         const std::vector<std::filesystem::path>& files) {
  TempDir capture;
  std::string command = "node '" + script.string() + "'";
  for (const auto& file : files) command += " '" + file.string() + "'";
  command += " >'" + (capture.path() / "out").string() + "' 2>'" + (capture.path() / "err").string() + "'";
  const int status = std::system(command.c_str());
  IndependentRead read;
  read.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  read.errors = readFile(capture.path() / "err");
  const std::string out = readFile(capture.path() / "out");
  for (std::size_t from = 0; from < out.size();) {
    const std::size_t feed = out.find('\n', from);
    read.libraries.push_back(nlohmann::json::parse(out.substr(from, feed - from)));
    from = feed == std::string::npos ? out.size() : feed + 1;
  }
  return read;
}
