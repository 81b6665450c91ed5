// Reads the input as a gEDA/Lepton symbol, writes it as CSS rows, and aborts unless the rows read
// back without a fault of their own.
#include <cstdint>
#include <string_view>

#include "FuzzImport.h"
#include "LAGedaSymbolReader.h"
#include "dovrin/LDSymbol.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto reader = LAGedaSymbolReader::fromMemory(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz");
  LAImportedSymbol symbol;
  while (reader->next(symbol)) expectRowsReadBack(*symbol.symbol);
  return 0;
}
