#include "arvel/LPMatrixMapData.h"

#include <algorithm>

LB_DEFINE_CLASS_NAME(LPMatrixMapData, LBTreeNode)
LB_DEFINE_CLASS_NAME(LPMatrixRow, LBArrayOb)

LPMatrixRow::~LPMatrixRow() = default;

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
    : parserType_(parserType), delimiter_(delimiter), readUpTo_(readUpTo), readRule_(readRuleOf(readUpTo_)),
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
    std::vector<int> layout;
    for (int column : columns_) {
      if (std::find(words.begin() + 1, words.end(), column) == words.end()) layout.push_back(column);
    }
    std::size_t tokenCount = words[0];
    if (layout.size() != tokenCount) continue;
    if (layouts_.size() <= tokenCount) layouts_.resize(tokenCount + 1);
    layouts_[tokenCount] = std::move(layout);
  }
}

LPMatrixMapData::~LPMatrixMapData() = default;

const std::vector<int>* LPMatrixMapData::getLayout(int tokenCount) const {
  if (tokenCount <= 0 || static_cast<std::size_t>(tokenCount) >= layouts_.size()) return nullptr;
  const std::vector<int>& layout = layouts_[static_cast<std::size_t>(tokenCount)];
  return layout.empty() ? nullptr : &layout;
}
