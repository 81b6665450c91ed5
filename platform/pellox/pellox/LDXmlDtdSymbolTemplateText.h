#pragma once
#include "pellox/PelloxExport.h"

// The templates of symbol-template XML text: static operations that return printf-style formats.
class PELLOX_API LDXmlDtdSymbolTemplateText {
 public:
};
