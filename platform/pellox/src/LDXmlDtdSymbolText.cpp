#include "pellox/LDXmlDtdSymbolText.h"
