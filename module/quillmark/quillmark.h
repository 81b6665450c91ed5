#pragma once
// Every public header of the library.
#include "LACssDiagnostics.h"
#include "LACssParser.h"
#include "LACssRecordText.h"
#include "LACssRecords.h"
#include "LACssSymbolBuilder.h"
#include "LACsoToShape.h"
#include "LAPinShapeText.h"
#include "LAVellumSymbolWriter.h"
#include "QuillmarkExport.h"
