#include "pellox/LDXmlDtdSymbolTemplateText.h"
