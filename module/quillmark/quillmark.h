#pragma once
// Every public header of the library.
#include "QuillmarkExport.h"
#include "LACssRecords.h"
#include "LACssParser.h"
#include "LACssDiagnostics.h"
#include "LACssRecordText.h"
#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
