#pragma once
#include "pellox/PelloxExport.h"

// The templates of symbol-template XML text: static operations that return printf-style formats,
// one element line each. Every value sits in a CDATA section, so a value reaches the document as
// it stands; a value must not hold "]]>", which would end its section early.
class PELLOX_API LDXmlDtdSymbolTemplateText {
 public:
  // The number of "%s" values each template takes; the templates not named here take none and
  // hold no "%" at all.
  static constexpr int kSymbolGraphicTemplateValues = 8;
  static constexpr int kSymbolPropertyTemplateStartValues = 2;
  static constexpr int kSymbolPropertyValues = 8;
  static constexpr int kSymbolPinTemplateValues = 9;
  static constexpr int kPinPropertyValues = 8;
  static constexpr int kPinTypeMapValues = 3;

  static const char* toSymbolTemplateStart();
  static const char* toSymbolTemplateEnd();
  static const char* toSymbolGraphicTemplate();
  static const char* toSymbolPropertyTemplateStart();
  static const char* toSymbolPropertyTemplateEnd();
  static const char* toSymbolProperty();
  static const char* toSymbolPinTemplate();
  static const char* toSymbolPinPropertyTemplateStart();
  static const char* toSymbolPinPropertyTemplateEnd();
  static const char* toPinPropertyListStart();
  static const char* toPinPropertyListEnd();
  static const char* toPinProperty();
  static const char* toPinTypeMapStart();
  static const char* toPinTypeMapEnd();
  static const char* toPinTypeMap();
};
