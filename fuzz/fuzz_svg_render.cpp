// Builds a symbol from the input and draws it as SVG, and aborts unless libexpat finds the drawing
// well-formed. Images may be read only inside an empty folder of this process, so no input makes
// the target read a file.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "LACssSymbolBuilder.h"
#include "LASvgSymbolWriter.h"
#include "dovrin/LDSymbol.h"
#include "mfc/CMemFile.h"

namespace {

class EmptyFolder {
 public:
  EmptyFolder() {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/fuzz_svg_render.XXXXXX";
    if (mkdtemp(path_.data()) == nullptr) {
      std::perror("fuzz_svg_render: mkdtemp");
      std::abort();
    }
  }
  EmptyFolder(const EmptyFolder&) = delete;
  EmptyFolder& operator=(const EmptyFolder&) = delete;
  ~EmptyFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

const EmptyFolder& emptyFolder() {
  static const EmptyFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  CMemFile input(data, size);
  LACssSymbolBuilder builder(&input, "fuzz");
  LBStatus status;
  builder.parse(&status);
  std::unique_ptr<LDSymbol> symbol(builder.takeSymbol());
  if (symbol == nullptr) std::abort();
  for (bool embed : {false, true}) {
    const std::string svg = LASvgSymbolWriter::symbolText(*symbol, emptyFolder().path(), nullptr, 300, embed, emptyFolder().path());
    XML_Parser parser = XML_ParserCreate(nullptr);
    const bool wellFormed = XML_Parse(parser, svg.data(), static_cast<int>(svg.size()), XML_TRUE) != XML_STATUS_ERROR;
    if (!wellFormed) {
      std::fprintf(stderr, "fuzz_svg_render: %lu:%lu: %s\n", XML_GetCurrentLineNumber(parser),
                   XML_GetCurrentColumnNumber(parser), XML_ErrorString(XML_GetErrorCode(parser)));
      std::fwrite(svg.data(), 1, svg.size(), stderr);
      XML_ParserFree(parser);
      std::abort();
    }
    XML_ParserFree(parser);
  }
  return 0;
}
