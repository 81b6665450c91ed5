#include "LACssDiagnostics.h"

#include <algorithm>

#include "arvel/LBStringTokenizer.h"

namespace {

struct ProblemText {
  LACssProblem problem;
  const char* message;
};

constexpr ProblemText kMessages[] = {
    {LACssProblem::UnknownRow, "not a row of any known type"},
    {LACssProblem::TooManyValues, "row has more values than its columns; row skipped"},
    {LACssProblem::MissingTextLine, "text row at the end of the file without its text line"},
    {LACssProblem::MissingEnd, "bubble group without END"},
    {LACssProblem::MissingValue, "mandatory value missing"},
    {LACssProblem::PinPropertyBeforePin, "pin property before any pin; skipped"},
    {LACssProblem::Unreadable, "cannot be read"},
    {LACssProblem::ImageOutside,
     "image outside the symbol's folder and the allowed image folders, or no regular file; not copied"},
    {LACssProblem::SaturatedNumber, "number beyond the 32-bit range; read as the nearest limit"},
    {LACssProblem::ValueCut,
     "VALID_PACK_TYPE value longer than 255 characters; only the first 255 are written"},
};

}  // namespace

const char* LACssProblemMessage(LACssProblem problem) {
  for (const ProblemText& text : kMessages) {
    if (text.problem == problem) return text.message;
  }
  return "unknown problem";
}

void LACssDiagnostics::noteRowError(LPMatrixParser::RowError error, std::int32_t line) {
  using RowError = LPMatrixParser::RowError;
  switch (error) {
    case RowError::UnknownRowType:
      note(line, LACssProblem::UnknownRow);
      break;
    case RowError::TooManyTokens:
      note(line, LACssProblem::TooManyValues);
      break;
    case RowError::MissingContinuationLine:
      note(line, LACssProblem::MissingTextLine);
      break;
    case RowError::MissingEnd:
      note(line, LACssProblem::MissingEnd);
      break;
    case RowError::Unreadable:
      note(0, LACssProblem::Unreadable);
      break;
    case RowError::None:
      break;
  }
}

void LACssDiagnostics::finish(const LBString& errorLines) {
  LBStringTokenizer lines(errorLines, ",", false, false);
  for (LBString* line = nullptr; lines.getNextToken(line);) note(line->toInt(), LACssProblem::MissingValue);
  std::stable_sort(diagnostics_.begin(), diagnostics_.end(),
                   [](const LACssDiagnostic& a, const LACssDiagnostic& b) { return a.line < b.line; });
}
