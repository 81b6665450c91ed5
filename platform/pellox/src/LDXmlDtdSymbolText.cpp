/*
 * Defines one operation per entry of the included list, each returning its format, after checking
 * at compile time that its conversions match the listed value letters in order.
 */
#include "pellox/LDXmlDtdSymbolText.h"

#include "pellox/LDXmlFormatCheck.h"

#define LD_XML_SYMBOL_TEXT(name, values, format)                                             \
  static_assert(pellox::formatTakes(format, values), #name ": its format takes other values"); \
  const char* LDXmlDtdSymbolText::name() {                                                   \
    return format;                                                                           \
  }
#include "pellox/LDXmlDtdSymbolText.def"
#undef LD_XML_SYMBOL_TEXT
