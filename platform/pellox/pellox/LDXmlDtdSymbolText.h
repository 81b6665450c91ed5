#pragma once
#include "pellox/PelloxExport.h"

// The templates of CSM XML symbol text: static operations that return printf-style formats, one
// per line of output. LDXmlDtdSymbolText.def lists them with the values each takes.
class PELLOX_API LDXmlDtdSymbolText {
 public:
#define LD_XML_SYMBOL_TEXT(name, values, format) static const char* name();
#include "pellox/LDXmlDtdSymbolText.def"
#undef LD_XML_SYMBOL_TEXT
};

// The values a template takes, in order, as letters ('d' a number, 's' a text), for callers that
// check their arguments at compile time: LDXmlSymbolTextValues<&LDXmlDtdSymbolText::toLine>::kValues.
template <const char* (*Template)()>
struct LDXmlSymbolTextValues;

#define LD_XML_SYMBOL_TEXT(name, values, format)                  \
  template <>                                                     \
  struct LDXmlSymbolTextValues<&LDXmlDtdSymbolText::name> {       \
    static constexpr const char* kValues = values;                \
  };
#include "pellox/LDXmlDtdSymbolText.def"
#undef LD_XML_SYMBOL_TEXT
