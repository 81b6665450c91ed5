#include "LACssSymbolBuilder.h"
