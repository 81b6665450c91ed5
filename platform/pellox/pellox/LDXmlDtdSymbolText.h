#pragma once
#include "pellox/PelloxExport.h"

// The templates of CSM XML symbol text: static operations that return printf-style formats.
class PELLOX_API LDXmlDtdSymbolText {
 public:
};
