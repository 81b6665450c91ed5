#pragma once
#include <algorithm>
#include <string_view>
#include <vector>

#include "arvel/LBTreeNode.h"

// One row type of a matrix file, a child of the reader's map table named after the row type: how the
// row's lines are read and split, and which internal column each token of the row fills.
class ARVEL_API LPMatrixMapData : public LBTreeNode {
 public:
  // How many lines make one row.
  enum class ReadRule {
    OneLine,   // "no1": the row is its line
    TwoLines,  // "no2": the row's line and the line after it, kept as the continuation line
    TillEnd,   // "tillEND": the row's line and the lines after it up to the line END
  };

  // `optionalParameters` holds LBArrayWord entries, each a token count (the row letter included)
  // followed by the internal columns that are absent at exactly that count; the entry takes the
  // LBArrayWord objects over, not the array that holds them. `columnMap` lists the row's internal
  // columns in order and is copied. Either may be null: then the row's columns are its tokens in
  // order. An unknown read-up-to text reads one line.
  LPMatrixMapData(int parserType, const char* delimiter, const char* readUpTo, LBArrayOb* optionalParameters,
                  LBArrayWord* columnMap, bool concatenateLastTokens);
  ~LPMatrixMapData() override;

  LB_DECLARE_CLASS_NAME();

  int getParserType() const { return parserType_; }
  const LBString& getDelimiter() const { return delimiter_; }
  const LBString& getReadUpTo() const { return readUpTo_; }
  ReadRule getReadRule() const { return readRule_; }
  bool getConcatenateLastTokens() const { return concatenateLastTokens_; }
  // The number of internal columns; 0 without a column map.
  int getColumnCount() const { return static_cast<int>(columns_.size()); }
  const LBArrayOb& getOptionalParameters() const { return optionalParameters_; }

  // The internal column of each token, in token order, for a line of `tokenCount` tokens (an array
  // of that many columns); null when there is no column map or no optional-parameter entry lists
  // that count.
  const int* getLayout(int tokenCount) const {
    if (tokenCount <= 0 || static_cast<std::size_t>(tokenCount) >= layoutStart_.size()) return nullptr;
    const int start = layoutStart_[static_cast<std::size_t>(tokenCount)];
    return start < 0 ? nullptr : layoutColumns_.data() + start;
  }
  // What a layout does: how many leading tokens stay in the column of their position, and whether
  // every other token moves to a higher column than the one before it (and exists), so that a row
  // can be laid out in place from its last token back. Known for the entry's own layouts; another
  // layout gets {0, false}.
  struct LayoutShape {
    int kept = 0;
    bool ascending = true;
  };
  LayoutShape getLayoutShape(const int* layout, int tokenCount) const {
    if (layout == nullptr || layout != getLayout(tokenCount)) return {0, false};
    return layoutShapes_[static_cast<std::size_t>(tokenCount)];
  }

 private:
  int parserType_;
  LBString delimiter_;
  LBString readUpTo_;
  ReadRule readRule_;
  bool concatenateLastTokens_;
  LBArrayOb optionalParameters_{true};
  std::vector<int> columns_;
  // The layouts of all listed token counts one after the other, and where each count's starts
  // (-1 where no entry lists the count).
  std::vector<int> layoutColumns_;
  std::vector<int> layoutStart_;
  std::vector<LayoutShape> layoutShapes_;
};

// The row handed to processObject: its internal columns in order, each an LBString that the reader
// owns. Column 0 holds the row letter.
//
// A row cut from one line keeps its columns as views into that line and makes a column's LBString
// only when getColumn (or getAt) asks for it; getColumnView reads a column without making one.
class ARVEL_API LPMatrixRow : public LBArrayOb {
 public:
  LPMatrixRow() : LBArrayOb(false) {}
  ~LPMatrixRow() override;

  LB_DECLARE_CLASS_NAME();

  int getColumnCount() const { return getSize(); }
  // Null when the row has no such column.
  LBString* getColumn(int column) const;
  LBObject* getAt(int position) const { return getColumn(position); }
  // The column's text; empty when the row has no such column. Valid while the row is handed over.
  std::string_view getColumnView(int column) const {
    if (column < 0 || column >= getSize()) return {};
    const auto at = static_cast<std::size_t>(column);
    // Once a column's text is made, it is the column: the host may have changed it.
    return !fromViews_ || (anyMade_ && made_[at]) ? static_cast<const LBString*>(entries_[at])->view() : views_[at];
  }
  // Every column's view at once, while no column's text has been made (null otherwise): for a reader
  // that reads every column. Valid while the row is handed over.
  const std::string_view* getColumnViews() const { return fromViews_ && !anyMade_ ? views_.data() : nullptr; }
  // Whether every view is followed by at least eight readable bytes (whatever they hold), as the
  // views into a line that the row reader cut are: a reader may then load a short column whole.
  bool viewsArePadded() const { return fromViews_ && padded_; }
  // Makes the row the `count` texts that start at `first` (consecutive in memory).
  void setColumns(LBString* first, int count);
  // Makes the row the `count` views; getColumn copies a view into the text at `storage` + column
  // when first asked for it. The views must outlive the row's use.
  void setColumnViews(const std::string_view* views, int count, LBString* storage, bool padded = false);
  // The same in two steps, with the views written in place: room for `capacity` views (what they
  // hold is undefined), of which useColumnViews then makes the first `count` the row's columns.
  std::string_view* columnViewsToFill(int capacity) {
    if (views_.size() < static_cast<std::size_t>(capacity)) views_.resize(static_cast<std::size_t>(capacity));
    return views_.data();
  }
  void useColumnViews(int count, LBString* storage, bool padded = false) {
    const auto size = static_cast<std::size_t>(count);
    referTo(storage, size);
    fromViews_ = true;
    padded_ = padded;
    // Most rows are read through their views alone: the marks need resetting only after a text was made.
    if (anyMade_ || made_.size() < size) resetMarks(size);
  }

 private:
  // Rows of one type mostly have the same columns: then the references stand already, and a row of
  // more columns than the one before refers to the ones it adds only.
  void referTo(LBString* first, std::size_t count) {
    const std::size_t have = entries_.size();
    if (have == count && (count == 0 || entries_[0] == first)) return;
    const std::size_t from = have > 0 && entries_[0] == first ? std::min(have, count) : 0;
    entries_.resize(count);
    for (std::size_t i = from; i < count; ++i) entries_[i] = first + i;
  }
  void resetMarks(std::size_t size);

  std::vector<std::string_view> views_;
  bool fromViews_ = false;
  bool padded_ = false;
  mutable std::vector<bool> made_;
  mutable bool anyMade_ = false;
};
