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

using arvel::detail::Delimiters;
using arvel::detail::kLinePadding;
using arvel::detail::SplitCursor;

bool isBlank(std::string_view line) {
  for (char c : line) {
    if (!arvel::isWhiteSpace(c)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The entries of a map table, and the entry whose name begins with a character where only one does.
// Names of up to eight bytes are kept in the index too, so that naming a row reads no entry.
struct MapIndex {
  struct Named {
    LPMatrixMapData* entry = nullptr;
    std::array<char, 8> name{};
    std::size_t length = 0;
  };
  std::vector<LPMatrixMapData*> entries;
  std::array<Named, 256> entryByFirstCharacter{};

  explicit MapIndex(const LBTreeNode& table) {
    std::array<int, 256> namesByFirstCharacter{};
    for (int i = 0; i < table.getChildCount(); ++i) {
      auto* entry = dynamic_cast<LPMatrixMapData*>(table.getChildAt(i));
      if (entry == nullptr) continue;
      entries.push_back(entry);
      const std::string_view name = entry->getName().view();
      const auto first = static_cast<unsigned char>(name.empty() ? '\0' : name[0]);
      const int count = ++namesByFirstCharacter[first];
      Named& named = entryByFirstCharacter[first];
      named = Named{};
      if (count == 1 && !name.empty() && name.size() <= named.name.size()) {
        named.entry = entry;
        named.length = name.size();
        std::copy(name.begin(), name.end(), named.name.begin());
      }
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
  // The line being split: where the source holds it, or in `kept`.
  std::string_view line;
  // A line that must outlive the next read, followed by padding as the splitter needs it.
  std::string kept;
  // A line handed to getObjectName or endsOpenRow as a text, and the name getObjectName gives.
  LBString text;
  LBString name;
  // The column texts of the current row; the row refers to them once it is complete.
  std::vector<LBString> columns;
  std::size_t columnCount = 0;
  std::vector<std::string_view> tokens;
  std::vector<std::string_view> moved;  // tokens on their way to the columns of an unusual layout
  LPMatrixRow row;
  const MapIndex* index = nullptr;
  std::unique_ptr<MapIndex> ownIndex;  // for a table of the reader's own
  // A line that ended a "tillEND" row without END; it is read next as a row of its own.
  std::string heldLine;
  std::int32_t heldLineNumber = 0;
  bool holding = false;

  LBString& column(std::size_t index) {
    if (columns.size() <= index) columns.resize(index + 1);
    return columns[index];
  }
  std::string_view keep(std::string& into, std::string_view text) {
    into.assign(text.data(), text.size());
    into.append(kLinePadding, '\0');
    return std::string_view(into.data(), text.size());
  }
  // Up to `capacity` tokens of `text` into `out`, from `cursor` on.
  std::size_t split(std::string_view text, const LBString& delimiter, bool quoted, SplitCursor& cursor,
                    std::string_view* out, std::size_t capacity) const {
    const arvel::detail::RowSplitter& splitter = source->splitter();
    const std::string_view chars = delimiter.view();
    if (chars.size() == 1 && chars[0] == ' ') return splitter.splitAtBlanks(text, quoted, cursor, out, capacity);
    return splitter.split(text, Delimiters(chars), quoted, cursor, out, capacity);
  }
  // Every token of `text`, into `tokens`.
  std::size_t splitAll(std::string_view text, const LBString& delimiter, bool quoted) {
    constexpr std::size_t kStep = 32;
    SplitCursor cursor;
    std::size_t count = 0;
    for (;;) {
      if (tokens.size() < count + kStep) tokens.resize(count + kStep);
      const std::size_t got = split(text, delimiter, quoted, cursor, tokens.data() + count, kStep);
      count += got;
      if (got < kStep) return count;
    }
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
      raw = std::string_view(r.heldLine.data(), r.heldLine.size() - kLinePadding);
    } else {
      if (!r.source->next(raw)) break;
      ++r.physicalLine;
      if (skipBlankLines_ && isBlank(raw)) continue;
      lineNumber = r.physicalLine;
    }
    std::string_view line = raw;
    std::string_view name;
    LPMatrixMapData* entry = nullptr;
    if (nameRowInPlace(line, name)) {
      entry = findEntry(name);
    } else {
      // A line named by getObjectName is split as it stands afterwards.
      r.text.assign(raw);
      r.name.empty();
      getObjectName(&r.text, &r.name);
      if (r.name.isEmpty()) continue;
      entry = findEntry(r.name.view());
      line = r.keep(r.kept, r.text.view());
    }
    if (entry == nullptr) {
      reportRowError(RowError::UnknownRowType);
      continue;
    }
    // A row of more lines reads on while its first line's tokens are still wanted.
    if (entry->getReadRule() != LPMatrixMapData::ReadRule::OneLine && line.data() != r.kept.data())
      line = r.keep(r.kept, line);
    r.line = line;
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

bool LPMatrixParser::nameRowInPlace(std::string_view&, std::string_view&) {
  return false;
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

LPMatrixMapData* LPMatrixParser::findEntry(std::string_view name) const {
  if (name.empty()) return nullptr;
  const MapIndex& index = *reading_->index;
  const MapIndex::Named& named = index.entryByFirstCharacter[static_cast<unsigned char>(name[0])];
  if (named.entry != nullptr && named.length == name.size()) {
    std::size_t same = 1;
    while (same < name.size() && name[same] == named.name[same]) ++same;
    if (same == name.size()) return named.entry;
  }
  for (LPMatrixMapData* candidate : index.entries) {
    if (candidate->getName().view() == name) return candidate;
  }
  return nullptr;
}

bool LPMatrixParser::assembleMappedRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  const std::size_t columnCount = static_cast<std::size_t>(entry->getColumnCount());
  if (r.columns.size() < columnCount) r.columns.resize(columnCount);
  // The tokens go straight into the row's views; one beyond the last column is enough to know that
  // the line has too many.
  std::string_view* views = row->columnViewsToFill(static_cast<int>(columnCount + 1));
  SplitCursor cursor;
  const std::size_t count = r.split(r.line, entry->getDelimiter(), quotedTokens_, cursor, views, columnCount + 1);
  const bool tooMany = count > columnCount;
  if (tooMany && !reportRowError(RowError::TooManyTokens)) return false;

  // A count that no layout lists, and a line with too many tokens, fill the columns in order.
  const int tokens = static_cast<int>(count);
  const int* layout = tooMany ? nullptr : matchExt2IntColumn(entry, tokens);
  if (layout == nullptr) {
    std::fill(views + std::min(count, columnCount), views + columnCount, std::string_view());
  } else if (const LPMatrixMapData::LayoutShape shape = entry->getLayoutShape(layout, tokens);
             static_cast<std::size_t>(shape.kept) != columnCount) {
    layOut(views, count, columnCount, layout, shape);
  }
  // The columns stay views into the line; a column's text is made only when asked for.
  // Every line the splitter cuts is followed by padding.
  row->useColumnViews(static_cast<int>(columnCount), r.columns.data(), true);
  return true;
}

// Moves the tokens, in views[0, count), to the columns the layout names; the columns that no token
// fills become empty. Tokens that stay in the column of their position are not touched.
void LPMatrixParser::layOut(std::string_view* views, std::size_t count, std::size_t columnCount, const int* layout,
                            LPMatrixMapData::LayoutShape shape) {
  const auto kept = static_cast<std::size_t>(shape.kept);
  if (shape.ascending) {
    std::size_t column = columnCount;
    for (std::size_t k = count; k-- > kept;) {
      const auto at = static_cast<std::size_t>(layout[k]);
      while (column > at + 1) views[--column] = std::string_view();
      views[--column] = views[k];
    }
    while (column > kept) views[--column] = std::string_view();
    return;
  }
  std::vector<std::string_view>& moved = reading_->moved;
  moved.assign(views + kept, views + count);
  std::fill(views + kept, views + columnCount, std::string_view());
  for (std::size_t k = kept; k < count; ++k) {
    const auto at = static_cast<std::size_t>(layout[k]);
    if (at < columnCount) views[at] = moved[k - kept];
  }
}

void LPMatrixParser::assembleTokenRow(LPMatrixMapData* entry, LPMatrixRow* row) {
  Reading& r = *reading_;
  r.columnCount = 0;
  if (entry->getReadRule() == LPMatrixMapData::ReadRule::TillEnd) {
    appendTokens(entry, r.line);
    row->setColumns(r.columns.data(), static_cast<int>(r.columnCount));
    return;
  }
  // A row of one line keeps its tokens as views into the line.
  const std::size_t count = r.splitAll(r.line, entry->getDelimiter(), quotedTokens_);
  if (count > 0) r.column(count - 1);
  row->setColumnViews(r.tokens.data(), static_cast<int>(count), r.columns.data(), true);
}

void LPMatrixParser::appendTokens(LPMatrixMapData* entry, std::string_view line) {
  Reading& r = *reading_;
  const std::size_t count = r.splitAll(line, entry->getDelimiter(), quotedTokens_);
  for (std::size_t k = 0; k < count; ++k) r.column(r.columnCount++).assign(r.tokens[k]);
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
    const std::string_view line = arvel::trimmedView(raw);
    if (arvel::equalsNoCase(line, "END")) return true;
    r.text.assign(line);
    if (endsOpenRow(r.text)) {
      // The line is read again, as it stood, as the next row.
      r.keep(r.heldLine, raw);
      r.heldLineNumber = r.physicalLine;
      r.holding = true;
      break;
    }
    appendTokens(entry, line);
  }
  reportRowError(RowError::MissingEnd);
  return true;
}
