/*
 * Holds one row's columns and the rules for reading a row type. A row either refers to finished
 * texts or keeps views into the line and makes a text when a column is first asked for. The map
 * entry turns its optional parameters into layouts at construction, so that the parser can look up
 * by token count which column each token fills.
 */
#include "arvel/LPMatrixMapData.h"

#include <algorithm>

LB_DEFINE_CLASS_NAME(LPMatrixMapData, LBTreeNode)
LB_DEFINE_CLASS_NAME(LPMatrixRow, LBArrayOb)

LPMatrixRow::~LPMatrixRow() = default;

void LPMatrixRow::setColumns(LBString* first, int count) {
  // Otherwise getColumn could overwrite these texts from views of an earlier row.
  fromViews_ = false;
  referTo(first, static_cast<std::size_t>(count));
}

void LPMatrixRow::resetMarks(std::size_t size) {
  // The marks never shrink, and all are cleared: one left set would make getColumn return an
  // earlier row's text.
  made_.assign(std::max(size, made_.size()), false);
  anyMade_ = false;
}

void LPMatrixRow::setColumnViews(const std::string_view* views, int count, LBString* storage, bool padded) {
  std::copy(views, views + count, columnViewsToFill(count));
  useColumnViews(count, storage, padded);
}

// Null outside the row. The first call for a viewed column copies its text, so the viewed bytes
// must still be there then; later calls return the same text.
LBString* LPMatrixRow::getColumn(int column) const {
  if (column < 0 || column >= getSize()) return nullptr;
  const auto at = static_cast<std::size_t>(column);
  auto* text = static_cast<LBString*>(entries_[at]);
  if (fromViews_ && !made_[at]) {
    text->assign(views_[at]);
    made_[at] = true;
    anyMade_ = true;
  }
  return text;
}

namespace {

LPMatrixMapData::ReadRule readRuleOf(const LBString& text) {
  if (text.compareNoCase("no2") == 0) return LPMatrixMapData::ReadRule::TwoLines;
  if (text.compareNoCase("tillEND") == 0) return LPMatrixMapData::ReadRule::TillEnd;
  return LPMatrixMapData::ReadRule::OneLine;
}

}  // namespace

// readRule_ is worked out from readUpTo_, which must therefore be declared before it.
LPMatrixMapData::LPMatrixMapData(int parserType, const char* delimiter, const char* readUpTo,
                                 LBArrayOb* optionalParameters, LBArrayWord* columnMap,
                                 bool concatenateLastTokens)
    : parserType_(parserType),
      delimiter_(delimiter),
      readUpTo_(readUpTo),
      readRule_(readRuleOf(readUpTo_)),
      concatenateLastTokens_(concatenateLastTokens) {
  if (columnMap != nullptr) {
    for (std::uint16_t column : columnMap->words()) columns_.push_back(column);
  }
  if (optionalParameters == nullptr) return;
  for (int i = 0; i < optionalParameters->getSize(); ++i) {
    auto* entry = static_cast<LBArrayWord*>(optionalParameters->getAt(i));
    if (entry == nullptr) continue;
    optionalParameters_.add(entry);
    if (columns_.empty() || entry->getSize() == 0) continue;
    // The tokens fill the columns that the entry does not mark absent, in the column map's order. An
    // entry whose counts do not add up to the column count describes no usable layout.
    const auto& words = entry->words();
    // With columns 0 1 2 3, the entry 3 2 promises three tokens and marks column 2 absent: the
    // layout is 0 1 3, of which two tokens keep their position.
    const std::size_t tokenCount = words[0];
    const std::size_t start = layoutColumns_.size();
    for (int column : columns_) {
      if (std::find(words.begin() + 1, words.end(), column) == words.end()) layoutColumns_.push_back(column);
    }
    if (layoutColumns_.size() - start != tokenCount) {
      layoutColumns_.resize(start);
      continue;
    }
    if (layoutStart_.size() <= tokenCount) {
      layoutStart_.resize(tokenCount + 1, -1);
      layoutShapes_.resize(tokenCount + 1);
    }
    // An offset, since layoutColumns_ may move as later entries add to it.
    layoutStart_[tokenCount] = static_cast<int>(start);
    LayoutShape& shape = layoutShapes_[tokenCount];
    const int* layout = layoutColumns_.data() + start;
    while (shape.kept < static_cast<int>(tokenCount) && layout[shape.kept] == shape.kept) ++shape.kept;
    // Strictly rising columns within the row let layOut move tokens in place from the back.
    for (std::size_t k = 0; k < tokenCount; ++k) {
      if (layout[k] >= getColumnCount() || (k > 0 && layout[k] <= layout[k - 1])) shape.ascending = false;
    }
  }
}

LPMatrixMapData::~LPMatrixMapData() = default;

