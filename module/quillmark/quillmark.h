#pragma once
// Every public header of the library.
#include "LACssCompositeRecords.h"
#include "LACssDiagnostics.h"
#include "LACssParser.h"
#include "LACssRecordText.h"
#include "LACssRecords.h"
#include "LACssSymbolBuilder.h"
#include "LAImageCopier.h"
#include "LAModule.h"
#include "LASvgSymbolWriter.h"
#include "LAVellumSymbolWriter.h"
#include "LDSymbolTemplateWriter.h"
#include "QuillmarkExport.h"
