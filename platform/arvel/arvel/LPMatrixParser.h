#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "arvel/LBParser.h"
#include "arvel/LPMatrixMapData.h"

class CMemFile;

// Reads a text file of rows, one row type per line prefix, and hands every row to processObject as
// an LPMatrixRow of its internal columns. A subclass registers its row types in loadMapTable (one
// LPMatrixMapData child of mapTable per type) and names the type of each line in getObjectName.
//
// The map table is built once per class and process: the first reader of a class that parses calls
// loadMapTable, and every later reader of that class shares the table, read-only. loadMapTable must
// therefore register the same table every time for a class. A subclass that sets mapTable itself
// before parse keeps its own table. Readers of any class may run on different threads at once.
//
// How lines are read:
// - Line numbers start at 1 and count physical lines, continuation lines and the lines of a
//   "tillEND" row included. While a row is handed over (getObjectName, processObject,
//   onErrorParsingRow), lineNumber is the number of the row's first line.
// - LF and CRLF line ends read the same; carriage returns before the line feed are never part of a
//   line. The last line may lack its line feed.
// - With `skipBlankLines`, lines that are empty or hold only white space are not rows; they are
//   still counted. A continuation line is always the next physical line, blank or not.
// - Tokens are separated by the entry's delimiter characters; a run of delimiters separates like
//   one. Where the delimiter is not a blank, blanks around a token are not part of it.
// - With `quotedTokens`, a token that starts with a double quote runs to the next double quote that
//   is followed by a delimiter or the end of the line, and its enclosing quotes are removed: it may
//   hold blanks, delimiters and inner quotes, and "" is a present, empty token. A quote that finds
//   no such closing quote is an ordinary character.
//
// How tokens become columns, for an entry with a column map of n columns:
// - A token count that an optional-parameter entry lists puts the tokens into the columns that the
//   entry leaves present, and every absent column is an empty text.
// - A smaller count that no entry lists fills the first columns in order and leaves the others
//   empty, so that the row is still delivered and a reader's checks of its missing columns see it.
// - A count above n is an error: onErrorParsingRow is called, and only when it answers true is the
//   row delivered, with its first n tokens. Tokens beyond the last column are never read as other
//   columns.
// An entry without a column map delivers its tokens in order as its columns. A "tillEND" row's
// columns are the tokens of its line and of every line up to END (matched ignoring case and
// surrounding white space), in order.
//
// Rows that end before they are complete (a "no2" row on the last line, without its continuation
// line; a "tillEND" row without its END line, which ends at the end of the input or before a line
// that endsOpenRow names a row of its own) are reported through onErrorParsingRow, on the row's
// first line, and then delivered with what was read, whatever the answer: an empty continuation
// line, the elements read so far. An input that cannot be opened or read is reported the same way, with
// lineNumber 0, and getReadFailure says why.
//
// Reading from a path streams the file in blocks: memory stays bounded by the longest row. Line ends,
// delimiters and quotes are found 16, 32 or 64 bytes at a time where the processor can (the widest
// way it has, chosen once per process; the environment variable QUILLMARK_SPLITTER may name scalar,
// sse2, avx2 or avx512 instead). Every way cuts the same lines and tokens.
class ARVEL_API LPMatrixParser : public LBParser {
 public:
  // `extra` is reserved and may be null.
  LPMatrixParser(LBString* path, bool skipBlankLines, bool quotedTokens, LBString* extra);
  // Reads the memory file's bytes when parse runs; the file is not owned and must outlive parse.
  LPMatrixParser(CMemFile* file, bool skipBlankLines, bool quotedTokens, LBString* extra);
  // A copy reads the same input with its own state.
  LPMatrixParser(const LPMatrixParser& other);
  LPMatrixParser& operator=(const LPMatrixParser& other);
  ~LPMatrixParser() override;

  LB_DECLARE_CLASS_NAME();

  LBStatus* init(LBStatus* status) override;
  LBStatus* read(LBStatus* status) override;
  LBStatus* close(LBStatus* status) override;

  // Empty when the input was read completely; otherwise why it could not be read.
  const LBString& getReadFailure() const { return readFailure_; }

  // What onErrorParsingRow is being told of; valid while it runs.
  enum class RowError {
    None,
    UnknownRowType,           // getObjectName named a type that the map table lacks
    TooManyTokens,            // more tokens than the entry has columns
    MissingContinuationLine,  // a "no2" row on the last line
    MissingEnd,               // a "tillEND" row without its END line
    Unreadable,               // the input could not be opened or read
  };
  RowError getRowError() const { return rowError_; }

  // Number of the line being handed over (see above).
  std::int32_t lineNumber = 0;
  // For a "no2" row, the line that follows the row's line.
  LBString continuationLine;
  // Comma-separated numbers of erroneous lines, kept by subclasses.
  LBString errorLines;

 protected:
  // Names the row type of a line: `name` is set to the name of a map-table entry, or left empty
  // for a line that is no row. The line may be changed in place (trimmed, say); it is split as it
  // stands afterwards. The base names no line.
  virtual LBString* getObjectName(LBString* line, LBString* name);
  // Names the row type of a line where it lies, without a copy: true with `name` set to the name of
  // a map-table entry and `line` narrowed to the part to split (trimmed, say); false hands the line
  // to getObjectName as a text. A class that answers true must name a line as its getObjectName
  // would, and answer false once a subclass overrides getObjectName. The base answers false.
  virtual bool nameRowInPlace(std::string_view& line, std::string_view& name);
  // Assembles the columns of the current row into `row`; false when the row is not to be delivered.
  virtual bool getRowData(LPMatrixMapData* entry, LPMatrixRow* row);
  // The internal column of each token on a line of `tokenCount` tokens, or null when the entry has
  // no layout for that count.
  virtual const int* matchExt2IntColumn(LPMatrixMapData* entry, int tokenCount);
  // Registers the row types as children of mapTable; called once per class (see above).
  virtual void loadMapTable();
  // Told of a row that cannot be assembled as its entry says; the answer says whether to deliver
  // what was assembled (see above). The base answers false.
  virtual bool onErrorParsingRow();
  // Whether a line met while a "tillEND" row waits for its END (trimmed; END itself never comes
  // here) starts a row of its own. Such a line ends the open row as if END were missing, and is
  // then read as its own row. The base answers false: every line up to END belongs to the row.
  virtual bool endsOpenRow(const LBString& line);

  // The shared table (see above) is not to be changed.
  LBTreeNode* mapTable = nullptr;

 private:
  struct Reading;
  void shareMapTable();
  LPMatrixMapData* findEntry(std::string_view name) const;
  bool assembleMappedRow(LPMatrixMapData* entry, LPMatrixRow* row);
  void layOut(std::string_view* views, std::size_t count, std::size_t columnCount, const int* layout,
              LPMatrixMapData::LayoutShape shape);
  void assembleTokenRow(LPMatrixMapData* entry, LPMatrixRow* row);
  void appendTokens(LPMatrixMapData* entry, std::string_view line);
  bool readContinuation(LPMatrixMapData* entry);
  bool reportRowError(RowError error);

  LBString path_;
  CMemFile* memFile_ = nullptr;
  bool fromMemory_ = false;
  bool skipBlankLines_;
  bool quotedTokens_;
  LBString readFailure_;
  RowError rowError_ = RowError::None;
  bool ownsMapTable_ = true;
  std::unique_ptr<Reading> reading_;
};
