#pragma once
#include <memory>
#include <string>
#include <string_view>

#include "LASymbolImport.h"

// Reads a gEDA/Lepton symbol (.sym) into one data-model symbol named by the host (the file's name,
// as a rule). Pins take their name from their pinlabel attribute, else their pinnumber; the symbol's
// attributes become its properties and a pin's attributes the pin's. The mapping to CSS rows, and what
// rows cannot carry (reported as not-carried), are in docs/geda-format.md.
//
// The file is read line by line as it streams by; every problem names its line, and a file that ends
// inside a multi-line object or an attribute block is reported with the line the object starts on.
class QUILLMARK_API LAGedaSymbolReader : public LASymbolImportReader {
 public:
  static std::unique_ptr<LAGedaSymbolReader> fromFile(const std::string& path, const std::string& symbolName);
  // A file the host opened through the door.
  static std::unique_ptr<LAGedaSymbolReader> fromInput(LBInputFile file, const std::string& symbolName);
  // The bytes must outlive the reader.
  static std::unique_ptr<LAGedaSymbolReader> fromMemory(std::string_view bytes, const std::string& symbolName);
  ~LAGedaSymbolReader() override;

  // The file's one symbol, then false.
  bool next(LAImportedSymbol& symbol) override;

 private:
  struct Impl;
  explicit LAGedaSymbolReader(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};
