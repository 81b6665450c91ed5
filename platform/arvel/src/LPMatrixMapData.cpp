#include "arvel/LPMatrixMapData.h"

#include <algorithm>

LB_DEFINE_CLASS_NAME(LPMatrixMapData, LBTreeNode)
LB_DEFINE_CLASS_NAME(LPMatrixRow, LBArrayOb)

LPMatrixRow::~LPMatrixRow() = default;

// Rows of one type mostly have the same columns: then the references stand already, and a row of
// more columns than the one before refers to the ones it adds only.
void LPMatrixRow::referTo(LBString* first, std::size_t count) {
  std::size_t from = entries_.empty() || entries_[0] != first ? 0 : std::min(entries_.size(), count);
  entries_.resize(count);
  for (std::size_t i = from; i < count; ++i) entries_[i] = first + i;
}

void LPMatrixRow::setColumns(LBString* first, int count) {
  fromViews_ = false;
  referTo(first, static_cast<std::size_t>(count));
}

std::string_view* LPMatrixRow::columnViewsToFill(int capacity) {
  if (views_.size() < static_cast<std::size_t>(capacity)) views_.resize(static_cast<std::size_t>(capacity));
  return views_.data();
}

void LPMatrixRow::useColumnViews(int count, LBString* storage) {
  const auto size = static_cast<std::size_t>(count);
  referTo(storage, size);
  fromViews_ = true;
  // Most rows are read through their views alone: the marks need resetting only after a text was made.
  if (anyMade_ || made_.size() < size) {
    made_.assign(std::max(size, made_.size()), false);
    anyMade_ = false;
  }
}

void LPMatrixRow::setColumnViews(const std::string_view* views, int count, LBString* storage) {
  std::copy(views, views + count, columnViewsToFill(count));
  useColumnViews(count, storage);
}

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
    const std::size_t tokenCount = words[0];
    const std::size_t start = layoutColumns_.size();
    for (int column : columns_) {
      if (std::find(words.begin() + 1, words.end(), column) == words.end()) layoutColumns_.push_back(column);
    }
    if (layoutColumns_.size() - start != tokenCount) {
      layoutColumns_.resize(start);
      continue;
    }
    if (layoutStart_.size() <= tokenCount) layoutStart_.resize(tokenCount + 1, -1);
    layoutStart_[tokenCount] = static_cast<int>(start);
  }
}

LPMatrixMapData::~LPMatrixMapData() = default;

const int* LPMatrixMapData::getLayout(int tokenCount) const {
  if (tokenCount <= 0 || static_cast<std::size_t>(tokenCount) >= layoutStart_.size()) return nullptr;
  const int start = layoutStart_[static_cast<std::size_t>(tokenCount)];
  return start < 0 ? nullptr : layoutColumns_.data() + start;
}
