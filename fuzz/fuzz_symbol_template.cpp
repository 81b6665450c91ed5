// Builds a symbol template from the input, writes it and parses the joined lines with libexpat;
// aborts when the document is not well-formed. The input is a series of steps: a byte choosing
// what to add, then every text attribute of the new object as a length byte and that many bytes,
// so values may hold any characters.
#include <expat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "LDSymbolTemplateWriter.h"
#include "dovrin/dovrin.h"

namespace {

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : rest_(reinterpret_cast<const char*>(data), size) {}
  bool empty() const { return rest_.empty(); }
  std::uint8_t byte() {
    if (rest_.empty()) return 0;
    auto value = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return value;
  }
  std::string_view text() {
    std::size_t length = std::min<std::size_t>(byte(), rest_.size());
    std::string_view value = rest_.substr(0, length);
    rest_.remove_prefix(length);
    return value;
  }

 private:
  std::string_view rest_;
};

template <class Object>
Object* filled(Input& input) {
  auto* object = new Object();
  for (int i = 1; i <= Object::kTextCount; ++i) object->getText(i)->assign(input.text());
  return object;
}

// Nesting beyond what a template holds is still tried, to a bounded depth.
constexpr int kMaxDepth = 8;

void build(Input& input, LDSymbolTemplate& root) {
  LDSymbolPropertyTemplate* properties = nullptr;
  LDSymbolPinPropertyTemplate* pins = nullptr;
  LDTemplateObject* last = &root;
  int lastDepth = 0;
  while (!input.empty()) {
    std::uint8_t step = input.byte();
    LDTemplateObject* parent = &root;
    LDTemplateObject* added = nullptr;
    switch (step % 8) {
      case 0:
        added = filled<LDSymbolGraphicTemplate>(input);
        break;
      case 1:
        added = properties = filled<LDSymbolPropertyTemplate>(input);
        break;
      case 2:
        added = filled<LDSymbolPropertyTemplateData>(input);
        if (properties != nullptr) parent = properties;
        break;
      case 3:
        added = filled<LDSymbolPinTemplate>(input);
        break;
      case 4:
        added = pins = filled<LDSymbolPinPropertyTemplate>(input);
        break;
      case 5:
      case 6: {
        if (pins == nullptr) root.addChild(pins = new LDSymbolPinPropertyTemplate());
        bool ok = step % 8 == 5 ? pins->addPinProperty(filled<LDSymbolPinPropertyTemplateData>(input))
                                : pins->addPinTypeMapping(filled<LDSymbolPinTypeMapping>(input));
        if (!ok) std::abort();
        continue;
      }
      default:
        // Any kind under the object added last.
        if (lastDepth >= kMaxDepth) continue;
        added = (step & 0x10) != 0 ? static_cast<LDTemplateObject*>(filled<LDSymbolPinTemplate>(input))
                                   : static_cast<LDTemplateObject*>(filled<LDSymbolPropertyTemplate>(input));
        parent = last;
        break;
    }
    parent->addChild(added);
    lastDepth = parent == last ? lastDepth + 1 : 1;
    last = added;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Input input(data, size);
  LDSymbolTemplate root;
  build(input, root);

  LBStatus status;
  LDSymbolTemplateWriter writer(&status, nullptr);
  root.accept(&writer);
  const LBListString& lines = *writer.getSymbolStrList();
  std::string document;
  for (int i = 0; i < lines.getSize(); ++i) document.append(lines.getStringAt(i)->view()).append(1, '\n');

  XML_Parser parser = XML_ParserCreate(nullptr);
  bool fine =
      XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_ERROR;
  if (!fine) {
    std::fprintf(stderr, "%lu:%lu: %s\n", XML_GetCurrentLineNumber(parser),
                 XML_GetCurrentColumnNumber(parser), XML_ErrorString(XML_GetErrorCode(parser)));
  }
  XML_ParserFree(parser);
  if (!fine) std::abort();
  return 0;
}
