/*
 * Defines the printf-style formats for symbol-template XML from a single table, which is expanded
 * twice: first into compile-time checks of each format's value count, then into the operations
 * that return the formats. A caller passes its values in the order in which the elements stand in
 * the text, not by their numbers: the second value of toPinTypeMap lands in Text3 and the third in
 * Text2. Start formats leave their element open, so the matching end format must follow whatever
 * is written inside it.
 */
#include "pellox/LDXmlDtdSymbolTemplateText.h"

#include <string_view>

namespace {

// One value: the element is named after the attribute's declared position, so a reader finds each
// attribute whatever order the writer puts them in.
#define LD_VALUE(position) "<Text" #position "><![CDATA[%s]]></Text" #position ">"

// Every template: its operation, its text and how many values it takes.
#define LD_SYMBOL_TEMPLATE_TEXTS(X)                                                                         \
  X(toSymbolTemplateStart, "<SymbolTemplate>", 0)                                                           \
  X(toSymbolTemplateEnd, "</SymbolTemplate>", 0)                                                            \
  X(toSymbolGraphicTemplate,                                                                                \
    "<GraphicTemplate>" LD_VALUE(4) LD_VALUE(2) LD_VALUE(1) LD_VALUE(3) LD_VALUE(5) LD_VALUE(6) LD_VALUE(7) \
        LD_VALUE(8) "</GraphicTemplate>",                                                                   \
    LDXmlDtdSymbolTemplateText::kSymbolGraphicTemplateValues)                                               \
  X(toSymbolPropertyTemplateStart, "<PropertyTemplate>" LD_VALUE(1) LD_VALUE(2),                            \
    LDXmlDtdSymbolTemplateText::kSymbolPropertyTemplateStartValues)                                         \
  X(toSymbolPropertyTemplateEnd, "</PropertyTemplate>", 0)                                                  \
  X(toSymbolProperty,                                                                                       \
    "<Property>" LD_VALUE(1) LD_VALUE(2) LD_VALUE(4) LD_VALUE(3) LD_VALUE(5) LD_VALUE(6) LD_VALUE(7)        \
        LD_VALUE(8) "</Property>",                                                                          \
    LDXmlDtdSymbolTemplateText::kSymbolPropertyValues)                                                      \
  X(toSymbolPinTemplate,                                                                                    \
    "<PinTemplate>" LD_VALUE(1) LD_VALUE(2) LD_VALUE(3) LD_VALUE(4) LD_VALUE(5) LD_VALUE(6) LD_VALUE(7)     \
        LD_VALUE(8) LD_VALUE(9) "</PinTemplate>",                                                           \
    LDXmlDtdSymbolTemplateText::kSymbolPinTemplateValues)                                                   \
  X(toSymbolPinPropertyTemplateStart, "<PinPropertyTemplate>", 0)                                           \
  X(toSymbolPinPropertyTemplateEnd, "</PinPropertyTemplate>", 0)                                            \
  X(toPinPropertyListStart, "<PinPropertyList>", 0)                                                         \
  X(toPinPropertyListEnd, "</PinPropertyList>", 0)                                                          \
  X(toPinProperty,                                                                                          \
    "<PinProperty>" LD_VALUE(1) LD_VALUE(2) LD_VALUE(4) LD_VALUE(3) LD_VALUE(5) LD_VALUE(6) LD_VALUE(7)     \
        LD_VALUE(8) "</PinProperty>",                                                                       \
    LDXmlDtdSymbolTemplateText::kPinPropertyValues)                                                         \
  X(toPinTypeMapStart, "<PinTypeMapList>", 0)                                                               \
  X(toPinTypeMapEnd, "</PinTypeMapList>", 0)                                                                \
  X(toPinTypeMap, "<PinTypeMap>" LD_VALUE(1) LD_VALUE(3) LD_VALUE(2) "</PinTypeMap>",                       \
    LDXmlDtdSymbolTemplateText::kPinTypeMapValues)

// The number of "%s" conversions, or -1 when a "%" starts anything else: a template takes text
// values only.
constexpr int textConversions(std::string_view text) {
  int count = 0;
  // The search resumes two characters on, past the whole "%s", so a text with two values, such as
  // "%s]]></Text1><Text2><![CDATA[%s", counts 2. A start beyond the end of the text is allowed and
  // finds nothing.
  for (std::size_t at = text.find('%'); at != std::string_view::npos; at = text.find('%', at + 2)) {
    // The length is tested first, so a "%" at the very end is refused without reading past the
    // text. "%%" is refused too, which lets a template without values be written out as it stands,
    // with no formatting.
    if (at + 1 == text.size() || text[at + 1] != 's') return -1;
    ++count;
  }
  return count;
}

// The expected count comes from the header's constants where a template takes values, so changing
// a format without its constant, or the reverse, stops the build. A result of -1 matches no count
// in the table and fails the same way.
#define LD_CHECK_TEMPLATE(operation, text, values) \
  static_assert(textConversions(text) == (values), #operation " takes a different number of values");
// Expanded inside the unnamed namespace, next to the helper it calls; it leaves nothing behind at
// run time.
LD_SYMBOL_TEMPLATE_TEXTS(LD_CHECK_TEMPLATE)
#undef LD_CHECK_TEMPLATE

}  // namespace

// Each operation returns a string literal, adjacent pieces joined by the compiler, so the pointer
// stays valid for the whole run and must not be freed.
#define LD_DEFINE_TEMPLATE(operation, text, values)     \
  const char* LDXmlDtdSymbolTemplateText::operation() { \
    return text;                                        \
  }
// A row added to the table gets its check and its definition together, but the operation must also
// be declared in the class, or this expansion does not compile.
LD_SYMBOL_TEMPLATE_TEXTS(LD_DEFINE_TEMPLATE)
#undef LD_DEFINE_TEMPLATE
