#pragma once
// Problems that hosts of the CSS reader report, each with the line it was found on. The reader
// itself reports only its error flag and errorLines; a host that wants to say what went wrong where
// notes the reader's hooks here (see LACssSymbolBuilder and the command-line tool).
#include <cstdint>
#include <vector>

#include "QuillmarkExport.h"
#include "arvel/LPMatrixParser.h"

enum class LACssProblem {
  UnknownRow,            // a line that is no row
  TooManyValues,         // a row with more values than its columns
  MissingTextLine,       // a T row on the last line, without its text line
  MissingEnd,            // a B row without its END line
  MissingValue,          // a mandatory value is missing (the lines of errorLines)
  PinPropertyBeforePin,  // an X row before any C row
  Unreadable,            // the input could not be read
  ImageOutside,          // an image that is no regular file inside the allowed folders (builder)
  SaturatedNumber,       // a number beyond the 32-bit range, read as the nearest limit
  ValueCut,              // a value the writer keeps only the first 255 characters of (builder)
};

struct LACssDiagnostic {
  std::int32_t line;  // 0 for the input as a whole
  LACssProblem problem;
};

// The message of a problem, for people.
QUILLMARK_API const char* LACssProblemMessage(LACssProblem problem);

class QUILLMARK_API LACssDiagnostics {
 public:
  void note(std::int32_t line, LACssProblem problem) { diagnostics_.push_back({line, problem}); }
  // Notes the error that the row reader is telling its onErrorParsingRow of.
  void noteRowError(LPMatrixParser::RowError error, std::int32_t line);
  // Notes every line of a reader's errorLines as a missing value, then orders all diagnostics by
  // line (problems of one line keep the order they were noted in).
  void finish(const LBString& errorLines);
  const std::vector<LACssDiagnostic>& list() const { return diagnostics_; }
  void clear() { diagnostics_.clear(); }

 private:
  std::vector<LACssDiagnostic> diagnostics_;
};
