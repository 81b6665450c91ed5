#include "arvel/LPMatrixParser.h"

#include <array>
#include <cstring>

#include "LPLineSource.h"
#include "mfc/CMemFile.h"

namespace {

bool isBlank(std::string_view line) {
  for (char c : line) {
    if (!arvel::isWhiteSpace(c)) return false;
  }
  return true;
}

// A single blank separates the tokens of most rows; it gets a loop of its own.
struct BlankDelimiter {
  static bool contains(char c) { return c == ' '; }
  static bool isPadding(char) { return false; }
};

// Any set of delimiter characters. Where the delimiter is not a blank, blanks around a token are
// padding, not part of it.
class DelimiterSet {
 public:
  explicit DelimiterSet(std::string_view chars)
      : chars_(chars), blank_(chars.find(' ') != std::string_view::npos) {}
  bool contains(char c) const { return chars_.find(c) != std::string_view::npos; }
  bool isPadding(char c) const { return !blank_ && c == ' '; }

 private:
  std::string_view chars_;
  bool blank_;
};

// Calls `onToken` with each token of `line` (a view into `line`) until it answers false.
template <class Delimiters, class OnToken>
void splitTokens(std::string_view line, const Delimiters& delimiters, bool quotedTokens, OnToken&& onToken) {
  const std::size_t n = line.size();
  const char* text = line.data();
  // Once a search for a closing quote has run to the end of the line, no later quote can close
  // either: remembering that keeps the split linear on lines full of quotes.
  bool closingQuoteLeft = quotedTokens;
  std::size_t i = 0;
  for (;;) {
    while (i < n && (delimiters.contains(text[i]) || delimiters.isPadding(text[i]))) ++i;
    if (i >= n) return;
    if (closingQuoteLeft && text[i] == '"') {
      std::size_t close = i + 1;
      for (;; ++close) {
        const void* quote = close < n ? std::memchr(text + close, '"', n - close) : nullptr;
        if (quote == nullptr) {
          close = n;
          break;
        }
        close = static_cast<std::size_t>(static_cast<const char*>(quote) - text);
        std::size_t after = close + 1;
        while (after < n && delimiters.isPadding(text[after])) ++after;
        if (after == n || delimiters.contains(text[after])) break;
      }
      if (close < n) {
        if (!onToken(line.substr(i + 1, close - i - 1))) return;
        i = close + 1;
        continue;
      }
      closingQuoteLeft = false;
    }
    std::size_t start = i;
    while (i < n && !delimiters.contains(text[i])) ++i;
    std::size_t end = i;
    while (end > start && delimiters.isPadding(text[end - 1])) --end;
    if (!onToken(line.substr(start, end - start))) return;
  }
}

template <class OnToken>
void splitTokens(std::string_view line, const LBString& delimiter, bool quotedTokens, OnToken&& onToken) {
  if (delimiter.view() == " ") {
    splitTokens(line, BlankDelimiter(), quotedTokens, onToken);
  } else {
    splitTokens(line, DelimiterSet(delimiter.view()), quotedTokens, onToken);
  }
}

}  // namespace

struct LPMatrixParser::Reading {
  std::unique_ptr<arvel::detail::LineSource> source;
  std::int32_t physicalLine = 0;
  LBString line;
  LBString name;
  // The column texts of the current row; the row refers to them once it is complete.
  std::vector<LBString> columns;
  std::size_t columnCount = 0;
  std::vector<std::string_view> tokens;
  std::vector<std::string_view> views;
  LPMatrixRow row;
  std::vector<LPMatrixMapData*> entries;
  // The entry whose name begins with a character, where only one does.
  std::array<LPMatrixMapData*, 256> entryByFirstCharacter{};

  LBString& column(std::size_t index) {
    if (columns.size() <= index) columns.resize(index + 1);
    return columns[index];
  }
};

LB_DEFINE_CLASS_NAME(LPMatrixParser, LBParser)

LPMatrixParser::LPMatrixParser(LBString* path, bool skipBlankLines, bool quotedTokens, LBString*)
    : skipBlankLines_(skipBlankLines), quotedTokens_(quotedTokens) {
  if (path != nullptr) path_ = *path;
}

LPMatrixParser::LPMatrixParser(CMemFile* file, bool skipBlankLines, bool quotedTokens, LBString*)
    : memFile_(file), fromMemory_(true), skipBlankLines_(skipBlankLines), quotedTokens_(quotedTokens) {}

LPMatrixParser::LPMatrixParser(const LPMatrixParser& other)
    : LBParser(other),
      lineNumber(other.lineNumber),
      continuationLine(other.continuationLine),
      errorLines(other.errorLines),
      path_(other.path_),
      memFile_(other.memFile_),
      fromMemory_(other.fromMemory_),
      skipBlankLines_(other.skipBlankLines_),
      quotedTokens_(other.quotedTokens_),
      readFailure_(other.readFailure_) {}

LPMatrixParser& LPMatrixParser::operator=(const LPMatrixParser& other) {
  if (this == &other) return *this;
  LBParser::operator=(other);
  lineNumber = other.lineNumber;
  continuationLine = other.continuationLine;
  errorLines = other.errorLines;
  path_ = other.path_;
  memFile_ = other.memFile_;
  fromMemory_ = other.fromMemory_;
  skipBlankLines_ = other.skipBlankLines_;
  quotedTokens_ = other.quotedTokens_;
  readFailure_ = other.readFailure_;
  delete mapTable;
  mapTable = nullptr;
  reading_.reset();
  return *this;
}

LPMatrixParser::~LPMatrixParser() {
  delete mapTable;
}

LBStatus* LPMatrixParser::init(LBStatus* status) {
  if (!reading_) reading_ = std::make_unique<Reading>();
  Reading& r = *reading_;
  if (mapTable == nullptr) {
    mapTable = new LBTreeNode();
    loadMapTable();
  }
  r.entries.clear();
  r.entryByFirstCharacter.fill(nullptr);
  std::array<int, 256> namesByFirstCharacter{};
  for (int i = 0; i < mapTable->getChildCount(); ++i) {
    auto* entry = dynamic_cast<LPMatrixMapData*>(mapTable->getChildAt(i));
    if (entry == nullptr) continue;
    r.entries.push_back(entry);
    auto first = static_cast<unsigned char>(entry->getName().getAt(0));
    int count = ++namesByFirstCharacter[first];
    r.entryByFirstCharacter[first] = count == 1 ? entry : nullptr;
  }
  r.physicalLine = 0;
  lineNumber = 0;
  readFailure_.empty();
  if (fromMemory_) {
    r.source = arvel::detail::LineSource::fromMemory(memFile_ != nullptr ? memFile_->GetBytes() : "");
    if (memFile_ == nullptr) readFailure_ = "no memory file given";
  } else {
    r.source = arvel::detail::LineSource::fromFile(path_.str());
    readFailure_ = r.source->failure();
  }
  if (!readFailure_.isEmpty()) {
    r.source.reset();
    reportRowError(RowError::Unreadable);
  }
  return status;
}

LBStatus* LPMatrixParser::read(LBStatus* status) {
  if (!reading_ || !reading_->source) return status;
  Reading& r = *reading_;
  std::string_view raw;
  while (r.source->next(raw)) {
    ++r.physicalLine;
    if (skipBlankLines_ && isBlank(raw)) continue;
    lineNumber = r.physicalLine;
    r.line.assign(raw);
    r.name.empty();
    getObjectName(&r.line, &r.name);
    if (r.name.isEmpty()) continue;
    LPMatrixMapData* entry = findEntry(r.name);
    if (entry == nullptr) {
      reportRowError(RowError::UnknownRowType);
      continue;
    }
    const std::int32_t rowLine = lineNumber;
    const bool deliver = getRowData(entry, &r.row);
    lineNumber = rowLine;
    if (deliver) processObject(&r.row, status);
  }
  if (!r.source->failure().empty()) {
    readFailure_ = r.source->failure();
    lineNumber = 0;
    reportRowError(RowError::Unreadable);
  }
  return status;
}

LBStatus* LPMatrixParser::close(LBStatus* status) {
  if (reading_) reading_->source.reset();
  return status;
}

LBString* LPMatrixParser::getObjectName(LBString*, LBString* name) {
  if (name != nullptr) name->empty();
  return name;
}

bool LPMatrixParser::getRowData(LPMatrixMapData* entry, LPMatrixRow* row) {
  continuationLine.empty();
  switch (entry->getReadRule()) {
    case LPMatrixMapData::ReadRule::OneLine:
      if (entry->getColumnCount() > 0) return assembleMappedRow(entry, row);
      assembleTokenRow(entry, row);
      return true;
    case LPMatrixMapData::ReadRule::TwoLines: {
      bool deliver = true;
      if (entry->getColumnCount() > 0) {
        deliver = assembleMappedRow(entry, row);
      } else {
        assembleTokenRow(entry, row);
      }
      // The continuation line belongs to the row even when the row itself is dropped.
      return readContinuation(entry, row) && deliver;
    }
    case LPMatrixMapData::ReadRule::TillEnd:
      assembleTokenRow(entry, row);
      return readContinuation(entry, row);
  }
  return false;
}

const int* LPMatrixParser::matchExt2IntColumn(LPMatrixMapData* entry, int tokenCount) {
  return entry->getLayout(tokenCount);
}

void LPMatrixParser::loadMapTable() {}

bool LPMatrixParser::onErrorParsingRow() {
  return false;
}

bool LPMatrixParser::reportRowError(RowError error) {
  rowError_ = error;
  bool answer = onErrorParsingRow();
  rowError_ = RowError::None;
  return answer;
}

LPMatrixMapData* LPMatrixParser::findEntry(const LBString& name) const {
  Reading& r = *reading_;
  LPMatrixMapData* entry = r.entryByFirstCharacter[static_cast<unsigned char>(name.getAt(0))];
  if (entry != nullptr && entry->getName() == name) return entry;
  for (LPMatrixMapData* candidate : r.entries) {
    if (candidate->getName() == name) return candidate;
  }
  return nullptr;
}

bool LPMatrixParser::assembleMappedRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  const std::size_t columnCount = static_cast<std::size_t>(entry->getColumnCount());
  r.tokens.clear();
  // One token beyond the last column is enough to know that the line has too many.
  splitTokens(r.line.view(), entry->getDelimiter(), quotedTokens_, [&](std::string_view token) {
    r.tokens.push_back(token);
    return r.tokens.size() <= columnCount;
  });
  const bool tooMany = r.tokens.size() > columnCount;
  if (tooMany && !reportRowError(RowError::TooManyTokens)) return false;

  r.column(columnCount - 1);
  r.views.assign(columnCount, std::string_view());
  // A count that no layout lists, and a line with too many tokens, fill the columns in order.
  const int* layout = tooMany ? nullptr : matchExt2IntColumn(entry, static_cast<int>(r.tokens.size()));
  const std::size_t used = tooMany ? columnCount : r.tokens.size();
  for (std::size_t k = 0; k < used; ++k) {
    const std::size_t at = layout != nullptr ? static_cast<std::size_t>(layout[k]) : k;
    if (at < columnCount) r.views[at] = r.tokens[k];
  }
  // The columns stay views into the line; a column's text is made only when asked for.
  row->setColumnViews(r.views.data(), static_cast<int>(columnCount), r.columns.data());
  return true;
}

void LPMatrixParser::assembleTokenRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  r.columnCount = 0;
  if (entry->getReadRule() == LPMatrixMapData::ReadRule::TillEnd) {
    appendTokens(entry, row);
    return;
  }
  // A row of one line keeps its tokens as views into the line.
  r.views.clear();
  splitTokens(r.line.view(), entry->getDelimiter(), quotedTokens_, [&](std::string_view token) {
    r.views.push_back(token);
    return true;
  });
  if (!r.views.empty()) r.column(r.views.size() - 1);
  row->setColumnViews(r.views.data(), static_cast<int>(r.views.size()), r.columns.data());
}

void LPMatrixParser::appendTokens(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  splitTokens(r.line.view(), entry->getDelimiter(), quotedTokens_, [&](std::string_view token) {
    r.column(r.columnCount++).assign(token);
    return true;
  });
  row->setColumns(r.columns.data(), static_cast<int>(r.columnCount));
}

bool LPMatrixParser::readContinuation(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  std::string_view raw;
  if (entry->getReadRule() == LPMatrixMapData::ReadRule::TwoLines) {
    if (r.source->next(raw)) {
      ++r.physicalLine;
      continuationLine.assign(raw);
      return true;
    }
    reportRowError(RowError::MissingContinuationLine);
    return true;
  }
  while (r.source->next(raw)) {
    ++r.physicalLine;
    if (skipBlankLines_ && isBlank(raw)) continue;
    r.line.assign(raw);
    r.line.trim();
    if (r.line.compareNoCase("END") == 0) return true;
    appendTokens(entry, row);
  }
  reportRowError(RowError::MissingEnd);
  return true;
}
