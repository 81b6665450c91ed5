// Builds a symbol from the input and draws it as SVG, and aborts unless libexpat finds the drawing
// well-formed: once as a line per pin with images copied, once with the pins drawn from a catalogue
// of shapes (every pin of CSS rows is of the shape Line) and images embedded. Images may be read
// only inside an empty folder of this process, so no input makes the target read a file.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <system_error>

#include "LACssSymbolBuilder.h"
#include "LAPinShapeCatalogue.h"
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

// A Line shape with a figure of each kind a template gives, its hot spot off the origin.
const LAPinShapeCatalogue& pinShapes() {
  static const LAPinShapeCatalogue shapes = [] {
    LAPinShapeCatalogue catalogue;
    auto shape = std::make_unique<LDPinShape>("Line");
    shape->headerPointOne.set(3, -2);
    shape->addGraphic(new LDLine2D(3, -2, 40, -2));
    shape->addGraphic(new LDArc(30, -2, 5, 5, 0, 270));
    shape->addGraphic(new LDCommentText("<&>", 0, 0, 0, 0, 10, 4, 90, nullptr, nullptr));
    catalogue.add(std::move(shape));
    return catalogue;
  }();
  return shapes;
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
    LASvgSymbolWriter::Options options;
    options.embedImages = embed;
    options.imageFolderLimit = emptyFolder().path();
    options.pinShapes = embed ? &pinShapes() : nullptr;
    const std::string svg = LASvgSymbolWriter::symbolText(*symbol, emptyFolder().path(), options);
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
