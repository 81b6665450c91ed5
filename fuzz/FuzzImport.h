#pragma once
// What the fuzz targets of the import readers check of every symbol they read: its CSS rows read
// back with no problem that only a wrong row gives.
#include <cstdio>
#include <cstdlib>

#include "LACssSymbolBuilder.h"
#include "LAVellumSymbolWriter.h"
#include "dovrin/LDSymbol.h"
#include "mfc/CMemFile.h"

inline void expectRowsReadBack(LDSymbol& symbol) {
  // Imported symbols hold no images: the writer copies nothing into the folder.
  const std::string rows = LAVellumSymbolWriter::symbolText(symbol, "/nonexistent");
  CMemFile file(rows);
  LACssSymbolBuilder builder(&file, "again");
  LBStatus status;
  builder.parse(&status);
  for (const LACssDiagnostic& d : builder.getDiagnostics().list()) {
    switch (d.problem) {
      case LACssProblem::UnknownRow:
      case LACssProblem::TooManyValues:
      case LACssProblem::MissingTextLine:
      case LACssProblem::MissingEnd:
      case LACssProblem::MissingValue:
      case LACssProblem::PinPropertyBeforePin:
        std::fprintf(stderr, "row %d of the written rows: %s\n%s", d.line, LACssDiagnosticText(d).c_str(),
                     rows.c_str());
        std::abort();
      default:
        break;
    }
  }
}
