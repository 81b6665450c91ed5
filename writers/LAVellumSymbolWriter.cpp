#include "LAVellumSymbolWriter.h"
