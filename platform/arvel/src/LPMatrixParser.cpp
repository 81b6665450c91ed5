#include "arvel/LPMatrixParser.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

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
        if (!onToken(std::string_view(text + i + 1, close - i - 1))) return;
        i = close + 1;
        continue;
      }
      closingQuoteLeft = false;
    }
    std::size_t start = i;
    while (i < n && !delimiters.contains(text[i])) ++i;
    std::size_t end = i;
    while (end > start && delimiters.isPadding(text[end - 1])) --end;
    if (!onToken(std::string_view(text + start, end - start))) return;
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

namespace {

// The entries of a map table, and the entry whose name begins with a character where only one does.
struct MapIndex {
  std::vector<LPMatrixMapData*> entries;
  std::array<LPMatrixMapData*, 256> entryByFirstCharacter{};

  explicit MapIndex(const LBTreeNode& table) {
    std::array<int, 256> namesByFirstCharacter{};
    for (int i = 0; i < table.getChildCount(); ++i) {
      auto* entry = dynamic_cast<LPMatrixMapData*>(table.getChildAt(i));
      if (entry == nullptr) continue;
      entries.push_back(entry);
      auto first = static_cast<unsigned char>(entry->getName().getAt(0));
      int count = ++namesByFirstCharacter[first];
      entryByFirstCharacter[first] = count == 1 ? entry : nullptr;
    }
  }
};

// The map tables of the reader classes, each built by the first reader of its class and then only
// read. They live until the process ends.
struct SharedTable {
  std::unique_ptr<LBTreeNode> table;
  std::unique_ptr<MapIndex> index;
};

struct SharedTables {
  std::mutex mutex;
  std::unordered_map<std::type_index, SharedTable> byClass;
};

SharedTables& sharedTables() {
  static SharedTables tables;
  return tables;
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
  const MapIndex* index = nullptr;
  std::unique_ptr<MapIndex> ownIndex;  // for a table of the reader's own
  // A line that ended a "tillEND" row without END; it is read next as a row of its own.
  LBString heldLine;
  std::int32_t heldLineNumber = 0;
  bool holding = false;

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
  if (ownsMapTable_) delete mapTable;
  mapTable = nullptr;
  ownsMapTable_ = true;
  reading_.reset();
  return *this;
}

LPMatrixParser::~LPMatrixParser() {
  if (ownsMapTable_) delete mapTable;
}

LBStatus* LPMatrixParser::init(LBStatus* status) {
  if (!reading_) reading_ = std::make_unique<Reading>();
  Reading& r = *reading_;
  if (mapTable == nullptr) {
    shareMapTable();
  } else if (ownsMapTable_ || r.index == nullptr) {
    r.ownIndex = std::make_unique<MapIndex>(*mapTable);
    r.index = r.ownIndex.get();
  }
  r.physicalLine = 0;
  r.holding = false;
  lineNumber = 0;
  readFailure_.empty();
  if (fromMemory_) {
    r.source = arvel::detail::LineSource::fromMemory(memFile_ != nullptr ? memFile_->GetBytes() : "");
    if (memFile_ == nullptr) readFailure_ = "no memory file given";
  } else {
    r.source = arvel::detail::LineSource::fromFile(openInput(path_));
    readFailure_ = r.source->failure();
  }
  if (!readFailure_.isEmpty()) {
    r.source.reset();
    reportRowError(RowError::Unreadable);
  }
  return status;
}

void LPMatrixParser::shareMapTable() {
  SharedTables& shared = sharedTables();
  const std::type_index kind(typeid(*this));
  {
    std::lock_guard<std::mutex> lock(shared.mutex);
    auto found = shared.byClass.find(kind);
    if (found != shared.byClass.end()) {
      mapTable = found->second.table.get();
      ownsMapTable_ = false;
      reading_->index = found->second.index.get();
      return;
    }
  }
  // Built outside the lock: loadMapTable is the subclass's and may do anything, even read.
  auto table = std::make_unique<LBTreeNode>();
  mapTable = table.get();
  loadMapTable();
  auto index = std::make_unique<MapIndex>(*table);
  std::lock_guard<std::mutex> lock(shared.mutex);
  // Another reader of the class may have been first; then its table is the one.
  SharedTable& entry = shared.byClass[kind];
  if (!entry.table) entry = {std::move(table), std::move(index)};
  mapTable = entry.table.get();
  ownsMapTable_ = false;
  reading_->index = entry.index.get();
}

LBStatus* LPMatrixParser::read(LBStatus* status) {
  if (!reading_ || !reading_->source) return status;
  Reading& r = *reading_;
  std::string_view raw;
  for (;;) {
    if (r.holding) {
      r.holding = false;
      lineNumber = r.heldLineNumber;
      r.line.str().swap(r.heldLine.str());
    } else {
      if (!r.source->next(raw)) break;
      ++r.physicalLine;
      if (skipBlankLines_ && isBlank(raw)) continue;
      lineNumber = r.physicalLine;
      r.line.assign(raw);
    }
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
      return readContinuation(entry) && deliver;
    }
    case LPMatrixMapData::ReadRule::TillEnd: {
      assembleTokenRow(entry, row);
      const bool deliver = readContinuation(entry);
      // The row refers to its columns once, when all its lines are read: doing it per line would
      // make a long row quadratic.
      row->setColumns(reading_->columns.data(), static_cast<int>(reading_->columnCount));
      return deliver;
    }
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

bool LPMatrixParser::endsOpenRow(const LBString&) {
  return false;
}

bool LPMatrixParser::reportRowError(RowError error) {
  rowError_ = error;
  bool answer = onErrorParsingRow();
  rowError_ = RowError::None;
  return answer;
}

LPMatrixMapData* LPMatrixParser::findEntry(const LBString& name) const {
  const MapIndex& index = *reading_->index;
  LPMatrixMapData* entry = index.entryByFirstCharacter[static_cast<unsigned char>(name.getAt(0))];
  if (entry != nullptr && entry->getName() == name) return entry;
  for (LPMatrixMapData* candidate : index.entries) {
    if (candidate->getName() == name) return candidate;
  }
  return nullptr;
}

bool LPMatrixParser::assembleMappedRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  const std::size_t columnCount = static_cast<std::size_t>(entry->getColumnCount());
  // The tokens of ordinary rows fit on the stack; one beyond the last column is enough to know that
  // the line has too many.
  std::array<std::string_view, 64> local;
  std::string_view* tokens = local.data();
  if (columnCount + 1 > local.size()) {
    r.tokens.resize(columnCount + 1);
    tokens = r.tokens.data();
  }
  std::size_t count = 0;
  splitTokens(r.line.view(), entry->getDelimiter(), quotedTokens_, [&](std::string_view token) {
    tokens[count++] = token;
    return count <= columnCount;
  });
  const bool tooMany = count > columnCount;
  if (tooMany && !reportRowError(RowError::TooManyTokens)) return false;

  r.column(columnCount - 1);
  // The columns stay views into the line; a column's text is made only when asked for.
  std::string_view* views = row->prepareColumnViews(static_cast<int>(columnCount), r.columns.data());
  // A count that no layout lists, and a line with too many tokens, fill the columns in order.
  const int* layout = tooMany ? nullptr : matchExt2IntColumn(entry, static_cast<int>(count));
  if (layout == nullptr) {
    std::copy(tokens, tokens + std::min(count, columnCount), views);
    return true;
  }
  for (std::size_t k = 0; k < count; ++k) {
    const auto at = static_cast<std::size_t>(layout[k]);
    if (at < columnCount) views[at] = tokens[k];
  }
  return true;
}

void LPMatrixParser::assembleTokenRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  r.columnCount = 0;
  if (entry->getReadRule() == LPMatrixMapData::ReadRule::TillEnd) {
    appendTokens(entry);
    row->setColumns(r.columns.data(), static_cast<int>(r.columnCount));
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

void LPMatrixParser::appendTokens(LPMatrixMapData* entry) {
  Reading& r = *reading_;
  splitTokens(r.line.view(), entry->getDelimiter(), quotedTokens_, [&](std::string_view token) {
    r.column(r.columnCount++).assign(token);
    return true;
  });
}

bool LPMatrixParser::readContinuation(LPMatrixMapData* entry) {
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
    if (endsOpenRow(r.line)) {
      // The line is read again, as it stood, as the next row.
      r.heldLine.assign(raw);
      r.heldLineNumber = r.physicalLine;
      r.holding = true;
      break;
    }
    appendTokens(entry);
  }
  reportRowError(RowError::MissingEnd);
  return true;
}
