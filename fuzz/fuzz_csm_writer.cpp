// Builds a symbol from the input, writes it as CSM XML and aborts unless libexpat finds the joined
// lines one well-formed document.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "LACSMSymbolWriter.h"
#include "LACssSymbolBuilder.h"
#include "dovrin/LDSymbol.h"
#include "mfc/CMemFile.h"

namespace {

// The images folder would be created inside this folder, which does not exist: no image is ever
// copied, whatever paths the input names.
constexpr char kOutputFolder[] = "/nonexistent-quillmark-fuzz-output";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemFile input(data, size);
  LACssSymbolBuilder builder(&input, "fuzz");
  LBStatus status;
  builder.parse(&status);
  std::unique_ptr<LDSymbol> symbol(builder.takeSymbol());
  if (symbol == nullptr) {
    std::fprintf(stderr, "fuzz_csm_writer: parse built no symbol\n");
    std::abort();
  }
  const std::string document = LACSMSymbolWriter::symbolText(*symbol, kOutputFolder);

  XML_Parser parser = XML_ParserCreate(nullptr);
  const bool wellFormed =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) == XML_STATUS_OK;
  if (!wellFormed) {
    std::fprintf(stderr, "fuzz_csm_writer: line %lu, column %lu: %s\n--- document:\n",
                 static_cast<unsigned long>(XML_GetCurrentLineNumber(parser)),
                 static_cast<unsigned long>(XML_GetCurrentColumnNumber(parser)),
                 XML_ErrorString(XML_GetErrorCode(parser)));
    std::fwrite(document.data(), 1, document.size(), stderr);
    std::abort();
  }
  XML_ParserFree(parser);
  return 0;
}
