#pragma once
// Problems that hosts of the CSS reader report, each with the line it was found on. The reader
// itself reports only its error flag and errorLines; a host that wants to say what went wrong where
// notes the reader's hooks here (see LACssSymbolBuilder and the command-line tool).
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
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
  ImageMissing,          // an image that names no file (builder)
  DuplicatePinName,      // a C row whose pin name an earlier C row has (builder)
  EmptySymbol,           // a readable input that gives no graphic, pin or property (builder)
  PinRotationCode,       // a C row's rotation code outside 0 to 3 (builder)
  JustificationCode,     // a T, P or X row's justification code outside 0 to 2 (builder)
  PinJustification,      // a C row's justification that is not one printable character (builder)
  ImageRotation,         // an image row's rotation that is not 0, 90, 180 or 270 (builder)
  // Problems of the KiCad and gEDA/Lepton readers (import/).
  NotCarried,       // items that CSS rows cannot carry, with what and how many
  Truncated,        // the input ends inside a list, a string or a multi-line object
  Unbalanced,       // a closing parenthesis without its opening one, or text after the library
  BadItem,          // an item that cannot be read; skipped
  UnknownParent,    // a symbol that extends a symbol the library does not hold
  WrongFormat,      // the input is not of the format its reader reads
  DuplicateSymbol,  // a symbol of a name an earlier symbol of the library has
  CopyLimit,        // copies of shared items would grow the import faster than the input; skipped
};

enum class LACssSeverity { Error, Warning };

struct LACssDiagnostic {
  std::int32_t line;  // 0 for the input as a whole
  LACssProblem problem;
  std::string detail;  // the columns concerned ("colour (column 6)"), where the problem has any
};

// The message of a problem, for people.
QUILLMARK_API const char* LACssProblemMessage(LACssProblem problem);
// The short stable name of a problem, for scripts ("missing-value").
QUILLMARK_API const char* LACssProblemCode(LACssProblem problem);
QUILLMARK_API LACssSeverity LACssProblemSeverity(LACssProblem problem);
// Every problem, in the order of its table.
QUILLMARK_API std::vector<LACssProblem> LACssProblems();
// The message with its detail: "mandatory value missing: colour (column 6)".
QUILLMARK_API std::string LACssDiagnosticText(const LACssDiagnostic& diagnostic);

// The columns named in missing values, by line: "colour (column 6), line style (column 5)".
using LACssMissingColumns = std::unordered_map<std::int32_t, std::string>;

class QUILLMARK_API LACssDiagnostics {
 public:
  void note(std::int32_t line, LACssProblem problem, std::string detail = {}) {
    diagnostics_.push_back({line, problem, std::move(detail)});
  }
  // Notes the error that the row reader is telling its onErrorParsingRow of.
  void noteRowError(LPMatrixParser::RowError error, std::int32_t line);
  // Notes every line of a reader's errorLines as a missing value (with the columns `columns` names
  // for that line), then orders all diagnostics by line (problems of one line
  // keep the order they were noted in).
  void finish(const LBString& errorLines, const LACssMissingColumns* columns = nullptr);
  const std::vector<LACssDiagnostic>& list() const { return diagnostics_; }
  void clear() { diagnostics_.clear(); }

 private:
  std::vector<LACssDiagnostic> diagnostics_;
};
