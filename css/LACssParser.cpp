#include "LACssParser.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <unordered_set>
#include <variant>
#include <vector>

#include "arvel/LBStringTokenizer.h"
#include "dovrin/LDGraphics.h"

namespace {

// Text sizes of the format are data-model heights times 1.145; this is the double nearest 1/1.145.
constexpr double kSizeFactor = 0.8733624454148472;

// The map table: one entry per row type, in registration order.
struct RowTypeEntry {
  const char* name;
  const char* delimiter;
  const char* readUpTo;
  const char* optionalParameters;  // token count / absent columns, per entry
  int columnCount;                 // 0: the row's columns are its tokens in order
};

constexpr RowTypeEntry kRowTypes[] = {
    {"L ", " ", "no1", "5/5/6 6/5 7", 7},
    {"M ", " ", "no1", "5/5/6 6/5 7", 7},
    {"A ", " ", "no1", "6/6 7", 7},
    {"T ", " ", "no2", nullptr, 0},
    {"C ", " ", "no1",
     "7/7/8/9/10/11/12/13/14/15 8/7/8/9/10/11/13/14/15 9/7/8/9/10/11/14/15 10/7/8/9/10/11/15 11/7/8/9/10/11 "
     "16",
     16},
    {"P ", " ", "no1", "14/10/15 15/15 16", 16},
    {"X ", " ", "no1", "14/10/15 15/15 16", 16},
    {"B ", ",", "tillEND", nullptr, 0},
};

// How the text of a column becomes a record member.
enum class Conversion {
  Int,        // atoi
  Real,       // atof
  Size,       // atof times the size factor, rounded
  Truncated,  // atof, fraction dropped
  Text,       // copied
  UpperText,  // copied, then upper-cased
  IsOne,      // true for exactly "1"
  NotZero,    // false for exactly "0", true otherwise (also when empty)
};

enum class Check { Optional, Mandatory };

// A coordinate member of a record: the point and its axis.
template <class R>
struct Axis {
  LACssCoordinate R::*point;
  std::int32_t LACssCoordinate::*axis;
};
template <class R>
constexpr Axis<R> x(LACssCoordinate R::*point) {
  return {point, &LACssCoordinate::x};
}
template <class R>
constexpr Axis<R> y(LACssCoordinate R::*point) {
  return {point, &LACssCoordinate::y};
}

template <class R>
using Member = std::variant<std::int32_t R::*, double R::*, bool R::*, LBString R::*, Axis<R>>;

// One line of a column table: which internal column fills which member, and how. The name is what
// reports of the column call it.
template <class R>
struct Column {
  int column;
  const char* name;
  Conversion conversion;
  Member<R> member;
  Check check = Check::Optional;
  bool R::*onlyWhen = nullptr;  // the column is read only when this member is true
};

constexpr Column<LACssThinLine> kThinLineRow[] = {
    {1, "start x", Conversion::Int, x(&LACssThinLine::startPoint)},
    {2, "start y", Conversion::Int, y(&LACssThinLine::startPoint)},
    {3, "end x", Conversion::Int, x(&LACssThinLine::endPoint)},
    {4, "end y", Conversion::Int, y(&LACssThinLine::endPoint)},
    {5, "line style", Conversion::Int, &LACssThinLine::lineStyle, Check::Mandatory},
    {6, "colour", Conversion::Int, &LACssThinLine::color, Check::Mandatory},
};

constexpr Column<LACssThickLine> kThickLineRow[] = {
    {1, "start x", Conversion::Int, x(&LACssThickLine::startPoint)},
    {2, "start y", Conversion::Int, y(&LACssThickLine::startPoint)},
    {3, "end x", Conversion::Int, x(&LACssThickLine::endPoint)},
    {4, "end y", Conversion::Int, y(&LACssThickLine::endPoint)},
    {5, "line style", Conversion::Int, &LACssThickLine::lineStyle},
    {6, "colour", Conversion::Int, &LACssThickLine::color, Check::Mandatory},
};

constexpr Column<LACssArc> kArcRow[] = {
    {1, "centre x", Conversion::Int, x(&LACssArc::center)}, {2, "centre y", Conversion::Int, y(&LACssArc::center)},
    {3, "radius", Conversion::Int, &LACssArc::radius},    {4, "start angle", Conversion::Real, &LACssArc::startAngle},
    {5, "end angle", Conversion::Real, &LACssArc::endAngle}, {6, "colour", Conversion::Int, &LACssArc::color, Check::Mandatory},
};

constexpr Column<LACssText> kTextRow[] = {
    {1, "x", Conversion::Int, x(&LACssText::location)},
    {2, "y", Conversion::Int, y(&LACssText::location)},
    {3, "rotation", Conversion::Real, &LACssText::rotation},
    {4, "column 4", Conversion::Real, &LACssText::param4},
    {5, "size", Conversion::Size, &LACssText::charHeight},
    {6, "column 6", Conversion::Int, &LACssText::param6},
    {7, "column 7", Conversion::Int, &LACssText::param7},
    {8, "justification", Conversion::Int, &LACssText::justification},
    {9, "column 9", Conversion::Int, &LACssText::param9},
    {10, "length", Conversion::Int, &LACssText::textLength},
    {11, "colour", Conversion::Int, &LACssText::color, Check::Mandatory},
};

// An image row skips column 5 and reads every later member one column further on.
constexpr Column<LACssImage> kImageRow[] = {
    {1, "x", Conversion::Int, x(&LACssImage::location)},      {2, "y", Conversion::Int, y(&LACssImage::location)},
    {3, "rotation", Conversion::Real, &LACssImage::rotation},        {4, "column 4", Conversion::Real, &LACssImage::param4},
    {6, "size", Conversion::Truncated, &LACssImage::charHeight}, {7, "column 7", Conversion::Int, &LACssImage::param6},
    {8, "column 8", Conversion::Int, &LACssImage::param7},           {9, "y1", Conversion::Int, &LACssImage::justification},
    {10, "y2", Conversion::Int, &LACssImage::param9},          {11, "length", Conversion::Int, &LACssImage::textLength},
    {12, "colour", Conversion::Int, &LACssImage::color},
};

constexpr Column<LACssConnection> kConnectionRow[] = {
    {1, "hot spot x", Conversion::Int, x(&LACssConnection::hotSpot)},
    {2, "hot spot y", Conversion::Int, y(&LACssConnection::hotSpot)},
    {3, "name", Conversion::UpperText, &LACssConnection::name},
    {4, "name x", Conversion::Int, x(&LACssConnection::nameLocation)},
    {5, "name y", Conversion::Int, y(&LACssConnection::nameLocation)},
    {6, "bubbleable", Conversion::IsOne, &LACssConnection::bubbleable},
    {7, "bubbled", Conversion::IsOne, &LACssConnection::bubbled},
    {8, "bubble x1", Conversion::Int, x(&LACssConnection::bubbleLineStart), Check::Optional, &LACssConnection::bubbleable},
    {9, "bubble y1", Conversion::Int, y(&LACssConnection::bubbleLineStart), Check::Optional, &LACssConnection::bubbleable},
    {10, "bubble x2", Conversion::Int, x(&LACssConnection::bubbleLineEnd), Check::Optional, &LACssConnection::bubbleable},
    {11, "bubble y2", Conversion::Int, y(&LACssConnection::bubbleLineEnd), Check::Optional, &LACssConnection::bubbleable},
    {12, "filled", Conversion::NotZero, &LACssConnection::filled, Check::Mandatory},
    {13, "size", Conversion::Size, &LACssConnection::height, Check::Mandatory},
    {14, "rotation", Conversion::Int, &LACssConnection::rotation, Check::Mandatory},
    {15, "justification", Conversion::Text, &LACssConnection::justification, Check::Mandatory},
};

// P and X rows are read alike.
template <class R>
constexpr Column<R> kPropertyRow[] = {
    {1, "name", Conversion::Text, &R::name},
    {2, "value", Conversion::Text, &R::value},
    {3, "x", Conversion::Int, x(&R::location)},
    {4, "y", Conversion::Int, y(&R::location)},
    {5, "rotation", Conversion::Real, &R::rotation},
    {6, "column 6", Conversion::Real, &R::param6},
    {7, "size", Conversion::Size, &R::charHeight},
    {8, "column 8", Conversion::Int, &R::param8},
    {9, "column 9", Conversion::Int, &R::param9},
    {10, "justification", Conversion::Int, &R::justification, Check::Mandatory},
    {11, "column 11", Conversion::Int, &R::param11},
    {12, "name shown", Conversion::NotZero, &R::nameVisible},
    {13, "value shown", Conversion::NotZero, &R::valueVisible},
    {14, "column 14", Conversion::NotZero, &R::param14},
    {15, "colour", Conversion::Int, &R::color, Check::Mandatory},
};

// The columns of a row as a conversion reads them: straight from the row's views while no text of
// a column was made, which is how rows mostly come.
class Columns {
 public:
  explicit Columns(const LPMatrixRow& row)
      : row_(row),
        views_(row.getColumnViews()),
        count_(row.getColumnCount()),
        padded_(views_ != nullptr && row.viewsArePadded()) {}
  // Whether a column's text is followed by at least eight readable bytes.
  bool padded() const { return padded_; }
  // Whether the row has views for at least `count` columns, which [] then reads unchecked.
  bool complete(int count) const { return views_ != nullptr && count_ >= count; }
  std::string_view operator[](int column) const {
    if (views_ == nullptr) return row_.getColumnView(column);
    return column < count_ ? views_[column] : std::string_view();
  }
  std::string_view unchecked(int column) const { return views_[column]; }

 private:
  const LPMatrixRow& row_;
  const std::string_view* views_;
  int count_;
  bool padded_;
};

std::string_view textOf(const LPMatrixRow& row, int column) {
  return row.getColumnView(column);
}

// One column of a table, compiled for its entry (the table and the entry's index): the entry is a
// constant, so every test on it is decided when the reader is built and a row reads as
// straight-line code.
template <class R, auto& columns, std::size_t I>
std::int32_t& intMember(R& record) {
  constexpr const Column<R>& column = columns[I];
  if constexpr (std::holds_alternative<Axis<R>>(column.member)) {
    constexpr Axis<R> axis = std::get<Axis<R>>(column.member);
    return (record.*(axis.point)).*(axis.axis);
  } else {
    return record.*std::get<std::int32_t R::*>(column.member);
  }
}

// Whether an integer member got the nearest 32-bit value instead of the number itself.
bool saturates(double value) {
  return value > 2147483647.0 || value < -2147483648.0;
}

// Converts one column; answers whether the number it gave is saturated.
template <class R, auto& columns, std::size_t I>
bool convert(R& record, std::string_view text, bool padded) {
  constexpr const Column<R>& column = columns[I];
  constexpr Conversion conversion = column.conversion;
  if constexpr (conversion == Conversion::Int) {
    const std::int32_t value = arvel::parseIntToken(text, padded);
    intMember<R, columns, I>(record) = value;
    // Only the two limits can stand for a larger number.
    return (value == INT32_MAX || value == INT32_MIN) && saturates(arvel::parseReal(text));
  } else if constexpr (conversion == Conversion::Real) {
    record.*std::get<double R::*>(column.member) = arvel::parseRealToken(text);
  } else if constexpr (conversion == Conversion::Size) {
    const double value = arvel::parseRealToken(text) * kSizeFactor;
    intMember<R, columns, I>(record) = LDGraphic::round(value);
    // Rounding half away from zero passes a limit exactly when the real lies half a unit beyond it.
    return value >= 2147483647.5 || value <= -2147483648.5;
  } else if constexpr (conversion == Conversion::Truncated) {
    const double value = arvel::parseRealToken(text);
    intMember<R, columns, I>(record) = arvel::toInt32Truncated(value);
    // Dropping the fraction passes a limit exactly when the real lies a whole unit beyond it.
    return value >= 2147483648.0 || value <= -2147483649.0;
  } else if constexpr (conversion == Conversion::Text) {
    (record.*std::get<LBString R::*>(column.member)).assign(text);
  } else if constexpr (conversion == Conversion::UpperText) {
    (record.*std::get<LBString R::*>(column.member)).assign(text).upperCase();
  } else if constexpr (conversion == Conversion::IsOne) {
    record.*std::get<bool R::*>(column.member) = text == "1";
  } else {
    static_assert(conversion == Conversion::NotZero);
    record.*std::get<bool R::*>(column.member) = text != "0";
  }
  return false;
}

// An empty mandatory column is reported and leaves its member at the record's default; every other
// column is converted. A report never stops the row. Answers whether a number saturated.
template <class R, auto& columns, std::size_t I, bool kComplete, class Reader>
bool readColumn(R& record, const Columns& row, const Reader& reader) {
  constexpr const Column<R>& column = columns[I];
  if constexpr (column.onlyWhen != nullptr) {
    if (!(record.*column.onlyWhen)) return false;
  }
  const std::string_view text = kComplete ? row.unchecked(column.column) : row[column.column];
  if constexpr (column.check == Check::Mandatory) {
    if (text.empty()) {
      reader.onMissing();
      return false;
    }
  }
  return convert<R, columns, I>(record, text, row.padded());
}

// What a new record of a type holds; made once per process and never destroyed, so that no record
// outlives what it was made with.
template <class R>
const R& newRecord() {
  static const R* const record = new R();
  return *record;
}

// A record used before gets back what a new one holds: its texts keep their memory.
template <class R>
void renew(R& record) {
  record = newRecord<R>();
}

// A host may have taken the objects of a pin record over; the record gets new ones in their place.
template <>
void renew(LACssConnection& record) {
  if (record.extraText1 == nullptr) record.extraText1 = new LBString();
  if (record.extraList == nullptr) record.extraList = new LBListOb(false, false, false);
  if (record.extraText2 == nullptr) record.extraText2 = new LBString();
  record = newRecord<LACssConnection>();
}

// The records of a reader, one of each type, made for the first row of the type and renewed for
// every later one: a row costs no record of its own. A callback that reads another row of the same
// reader (a host calling parse from inside a callback) gets a record of its own.
class RecordKeeper {
 public:
  template <class R>
  R* take() {
    Kept<R>& kept = std::get<Kept<R>>(kept_);
    if (kept.busy) return new R();
    kept.busy = true;
    if (kept.record) {
      renew(*kept.record);
    } else {
      kept.record = std::make_unique<R>();
    }
    return kept.record.get();
  }
  template <class R>
  void give(R* record) {
    Kept<R>& kept = std::get<Kept<R>>(kept_);
    if (record == kept.record.get()) {
      kept.busy = false;
    } else {
      delete record;
    }
  }

 private:
  template <class R>
  struct Kept {
    std::unique_ptr<R> record;
    bool busy = false;
  };
  std::tuple<Kept<LACssThinLine>, Kept<LACssThickLine>, Kept<LACssArc>, Kept<LACssText>, Kept<LACssImage>,
             Kept<LACssConnection>, Kept<LACssBodyProp>, Kept<LACssPinProp>, Kept<LACssBubbleGroup>>
      kept_;
};

// A record taken from the keeper for the time of one callback.
template <class R>
class SlotRecord {
 public:
  explicit SlotRecord(RecordKeeper& keeper) : keeper_(keeper), record_(keeper.take<R>()) {}
  SlotRecord(const SlotRecord&) = delete;
  SlotRecord& operator=(const SlotRecord&) = delete;
  ~SlotRecord() { keeper_.give(record_); }
  R* get() const { return record_; }
  R& operator*() const { return *record_; }
  R* operator->() const { return record_; }

 private:
  RecordKeeper& keeper_;
  R* record_;
};

// The columns of a table whose bits are set, named as reports name them: "rotation (column 14)".
template <class R, std::size_t N>
std::string columnNames(const Column<R> (&columns)[N], std::uint32_t which) {
  std::string names;
  for (std::size_t i = 0; i < N; ++i) {
    if ((which >> i & 1u) == 0) continue;
    if (!names.empty()) names += ", ";
    names.append(columns[i].name).append(" (column ").append(std::to_string(columns[i].column)).append(")");
  }
  return names;
}

// Reads a row by its column table, one column after the other in table order; the numbers that
// saturate are told of, with their columns, once the row is read.
template <class R, std::size_t N, const Column<R> (&columns)[N], class Reader, std::size_t... I>
void readColumns(R& record, const LPMatrixRow& row, const Reader& reader, std::index_sequence<I...>) {
  static_assert(N <= 32);
  // The highest column the table reads: a row that has it (most rows) is read without a check.
  constexpr int kNeeded = std::max({columns[I].column...}) + 1;
  const Columns texts(row);
  std::uint32_t saturated = 0;
  if (texts.complete(kNeeded)) {
    ((saturated |= readColumn<R, columns, I, true>(record, texts, reader) ? 1u << I : 0u), ...);
  } else {
    ((saturated |= readColumn<R, columns, I, false>(record, texts, reader) ? 1u << I : 0u), ...);
  }
  if (saturated != 0) reader.onSaturated(columnNames(columns, saturated));
}

template <auto& columns, class R, class Reader>
void readRecord(R& record, const LPMatrixRow& row, const Reader& reader) {
  constexpr std::size_t kCount = std::size(columns);
  readColumns<R, kCount, columns>(record, row, reader, std::make_index_sequence<kCount>());
}

// The row type of a line is its letter: one of the two-character prefixes (the letter in either
// case, then a blank), or B alone.
std::string_view rowTypeOf(std::string_view text) {
  static constexpr std::string_view kPrefixes[] = {"L ", "M ", "A ", "T ", "C ", "P ", "X "};
  static constexpr auto kPrefixOfLetter = [] {
    std::array<signed char, 256> prefixOf{};
    for (auto& prefix : prefixOf) prefix = -1;
    for (std::size_t i = 0; i < std::size(kPrefixes); ++i) {
      const auto letter = static_cast<unsigned char>(kPrefixes[i][0]);
      prefixOf[letter] = prefixOf[letter | 0x20] = static_cast<signed char>(i);
    }
    return prefixOf;
  }();
  if (text.size() >= 2 && text[1] == ' ') {
    const signed char prefix = kPrefixOfLetter[static_cast<unsigned char>(text[0])];
    return prefix < 0 ? std::string_view() : kPrefixes[static_cast<std::size_t>(prefix)];
  }
  return text.size() == 1 && (text[0] & ~0x20) == 'B' ? std::string_view("B ") : std::string_view();
}

}  // namespace

// A host may edit errorLines between reports. Comparing the whole text at every report would make
// reading quadratic, so a change is recognised by the length and the last characters of the text.
struct LACssParser::ReportedLines {
  static constexpr std::size_t kTail = 16;

  std::unordered_set<std::int32_t> lines;
  std::size_t knownLength = 0;
  std::string knownTail;

  static std::string tailOf(const LBString& text) {
    std::string_view all = text.view();
    return std::string(all.substr(all.size() > kTail ? all.size() - kTail : 0));
  }
  bool describes(const LBString& text) const {
    return knownLength == static_cast<std::size_t>(text.getLength()) && knownTail == tailOf(text);
  }
  void remember(const LBString& text) {
    knownLength = static_cast<std::size_t>(text.getLength());
    knownTail = tailOf(text);
  }
};

LB_DEFINE_CLASS_NAME(LACssParser, LPMatrixParser)

namespace {

using ObjectNaming = LBString* (LACssParser::*)(LBString*, LBString*);

// The function an object's virtual table holds for a virtual member function, or null where that
// cannot be told. Under the Itanium C++ ABI (GCC and Clang), a pointer to a virtual member function
// is 1 plus the byte offset of its slot in the table, followed by an adjustment of `this`.
const void* tableEntry(const LACssParser* object, ObjectNaming function) {
#if defined(__GXX_ABI_VERSION)
  struct Raw {
    std::uintptr_t pointer;
    std::ptrdiff_t adjustment;
  };
  static_assert(sizeof(Raw) == sizeof(ObjectNaming));
  Raw raw;
  std::memcpy(&raw, &function, sizeof raw);
  if ((raw.pointer & 1) == 0 || raw.adjustment != 0) return nullptr;
  const void* const* table = *reinterpret_cast<const void* const* const*>(object);
  return table[(raw.pointer - 1) / sizeof(void*)];
#else
  (void)object;
  (void)function;
  return nullptr;
#endif
}

// This class's own getObjectName, read from the table while a constructor of this class runs (the
// object is then of this class as far as virtual calls go).
const void* ownObjectNaming(const LACssParser* constructing, ObjectNaming naming) {
  static const void* const own = tableEntry(constructing, naming);
  return own;
}

}  // namespace

void LACssParser::noteOwnNaming() {
  ownObjectNaming(this, &LACssParser::getObjectName);
}

LACssParser::LACssParser(LBString* path) : LPMatrixParser(path, true, true, nullptr), hasErrors(false) {
  noteOwnNaming();
}

LACssParser::LACssParser(CMemFile* file) : LPMatrixParser(file, true, true, nullptr), hasErrors(false) {
  noteOwnNaming();
}

LACssParser::LACssParser(const LACssParser& other) : LPMatrixParser(other), hasErrors(other.hasErrors) {
  noteOwnNaming();
}

LACssParser& LACssParser::operator=(const LACssParser& other) {
  if (this == &other) return *this;
  LPMatrixParser::operator=(other);
  hasErrors = other.hasErrors;
  delete reported_;
  reported_ = nullptr;
  return *this;
}

struct LACssParser::RecordMemory {
  RecordKeeper slot;
};

LACssParser::~LACssParser() {
  delete reported_;
  delete records_;
}

LACssParser::RecordMemory& LACssParser::recordMemory() {
  if (records_ == nullptr) records_ = new RecordMemory();
  return *records_;
}

// The optional-parameter texts of the row types split into their numbers: "5/5/6 6/5 7" gives
// {5, 5, 6}, {6, 5} and {7}. Splitting once per process keeps a reader cheap to set up.
const std::vector<std::vector<std::vector<std::uint16_t>>>& optionalParameterNumbers() {
  static const auto numbers = [] {
    std::vector<std::vector<std::vector<std::uint16_t>>> all;
    for (const RowTypeEntry& type : kRowTypes) {
      auto& entries = all.emplace_back();
      if (type.optionalParameters == nullptr) continue;
      LBStringTokenizer texts(type.optionalParameters, " ", true, false);
      for (LBString* text = nullptr; texts.getNextToken(text);) {
        auto& entry = entries.emplace_back();
        LBStringTokenizer items(*text, "/", true, false);
        for (LBString* item = nullptr; items.getNextToken(item);)
          entry.push_back(static_cast<std::uint16_t>(item->toInt()));
      }
    }
    return all;
  }();
  return numbers;
}

void LACssParser::loadMapTable() {
  mapTable->setName("SymbolMapTable");
  const auto& numbers = optionalParameterNumbers();
  for (std::size_t t = 0; t < std::size(kRowTypes); ++t) {
    const RowTypeEntry& type = kRowTypes[t];
    // The entry takes over the number arrays, one per optional-parameter entry; the list that
    // carries them is ours.
    LBArrayOb optional(false, false, false);
    for (const auto& entryNumbers : numbers[t]) {
      auto* array = new LBArrayWord(true, false, 0);
      for (std::uint16_t number : entryNumbers) array->add(number);
      optional.add(array);
    }
    LBArrayWord columnMap(false, false, 0);
    for (int column = 0; column < type.columnCount; ++column)
      columnMap.add(static_cast<std::uint16_t>(column));
    auto* entry = new LPMatrixMapData(1, type.delimiter, type.readUpTo, &optional,
                                      type.columnCount > 0 ? &columnMap : nullptr, false);
    entry->setName(type.name);
    mapTable->addChild(entry, 1, -1);
  }
}

LBString* LACssParser::getObjectName(LBString* line, LBString* name) {
  if (line == nullptr || name == nullptr) return name;
  line->trim();
  const std::string_view type = rowTypeOf(line->view());
  if (!type.empty()) {
    name->assign(type);
  } else {
    name->empty();
    hasErrors = true;
  }
  return name;
}

bool LACssParser::nameRowInPlace(std::string_view& line, std::string_view& name) {
  // A subclass that names lines itself is asked of every line, as it would be without this path.
  if (ownNaming_ == 0) {
    const void* own = ownObjectNaming(this, &LACssParser::getObjectName);
    ownNaming_ = own != nullptr && tableEntry(this, &LACssParser::getObjectName) == own ? 1 : 2;
  }
  if (ownNaming_ != 1) return false;
  // Rows as the writer writes them start with their letter and end with a value: nothing to trim.
  std::string_view text = line;
  if (text.empty() || arvel::isWhiteSpace(text.front()) || arvel::isWhiteSpace(text.back()))
    text = arvel::trimmedView(text);
  const std::string_view type = rowTypeOf(text);
  if (type.empty()) return false;
  line = text;
  name = type;
  return true;
}

bool LACssParser::onErrorParsingRow() {
  hasErrors = true;
  return false;
}

bool LACssParser::endsOpenRow(const LBString& line) {
  return line.getAt(0) != '(' && !rowTypeOf(line.view()).empty();
}

LACssParser::ReportedLines& LACssParser::reportedLines() {
  if (reported_ == nullptr) reported_ = new ReportedLines();
  ReportedLines& reported = *reported_;
  if (!reported.describes(errorLines)) {
    reported.lines.clear();
    LBStringTokenizer entries(errorLines, ",", false, false);
    for (LBString* entry = nullptr; entries.getNextToken(entry);) reported.lines.insert(entry->toInt());
    reported.remember(errorLines);
  }
  return reported;
}

void LACssParser::handleMandatoryMissing(LBStatus*) {
  hasErrors = true;
  ReportedLines& reported = reportedLines();
  if (!reported.lines.insert(lineNumber).second) return;
  // Appending in place keeps a file with many bad lines linear.
  LBString number;
  number.format("%d", lineNumber);
  if (!errorLines.isEmpty()) errorLines.append(',');
  errorLines.append(number);
  reported.remember(errorLines);
}

LBStatus* LACssParser::processObject(LBObject* object, LBStatus* status) {
  // The rows come from the row reader: an exact type test is enough and cheaper than a cast.
  if (object == nullptr || typeid(*object) != typeid(LPMatrixRow)) return status;
  const auto* row = static_cast<const LPMatrixRow*>(object);
  // Column 0 is the row letter, in either case; anything else is no row of ours.
  const std::string_view* views = row->getColumnViews();
  const std::string_view letter = views != nullptr && row->getColumnCount() > 0 ? views[0] : textOf(*row, 0);
  if (letter.size() != 1) return status;
  switch (letter[0] & ~0x20) {
    case 'L':
      readThinLine(*row);
      break;
    case 'M':
      readThickLine(*row);
      break;
    case 'A':
      readArc(*row);
      break;
    case 'T':
      readText(*row);
      break;
    case 'C':
      readConnection(*row);
      break;
    case 'P':
      readBodyProp(*row);
      break;
    case 'X':
      readPinProp(*row);
      break;
    case 'B':
      readBubbleGroup(*row);
      break;
    default:
      break;
  }
  return status;
}

// The reports a row's conversion makes, bound to this reader.
struct LACssParser::Reports {
  LACssParser* reader;
  void onMissing() const { reader->handleMandatoryMissing(nullptr); }
  void onSaturated(std::string columns) const {
    reader->saturatedColumns_ = std::move(columns);
    reader->onNumberSaturated();
    reader->saturatedColumns_.clear();
  }
};

LACssParser::Reports LACssParser::reports() {
  return {this};
}

void LACssParser::onNumberSaturated() {}

// Makes the record of a row in the reader's record memory, fills it from its column table, hands it
// to the callback and ends it.
#define LA_READ_ROW(Record, table, callback)            \
  SlotRecord<Record> record(recordMemory().slot);      \
  readRecord<table>(*record, row, reports());          \
  callback(record.get())

void LACssParser::readThinLine(const LPMatrixRow& row) {
  LA_READ_ROW(LACssThinLine, kThinLineRow, onThinLine);
}

void LACssParser::readThickLine(const LPMatrixRow& row) {
  LA_READ_ROW(LACssThickLine, kThickLineRow, onThickLine);
}

void LACssParser::readArc(const LPMatrixRow& row) {
  LA_READ_ROW(LACssArc, kArcRow, onArc);
}

void LACssParser::readText(const LPMatrixRow& row) {
  const Reports missing = reports();
  if (continuationLine.find("QVX_IMAGE", true) < 0) {
    SlotRecord<LACssText> text(recordMemory().slot);
    readRecord<kTextRow>(*text, row, missing);
    text->text = continuationLine;
    onText(text.get());
  } else {
    SlotRecord<LACssImage> image(recordMemory().slot);
    readRecord<kImageRow>(*image, row, missing);
    image->text = continuationLine;
    onImage(image.get());
  }
}

void LACssParser::readConnection(const LPMatrixRow& row) {
  LA_READ_ROW(LACssConnection, kConnectionRow, onConnection);
}

void LACssParser::readBodyProp(const LPMatrixRow& row) {
  LA_READ_ROW(LACssBodyProp, kPropertyRow<LACssBodyProp>, onBodyProp);
}

void LACssParser::readPinProp(const LPMatrixRow& row) {
  LA_READ_ROW(LACssPinProp, kPropertyRow<LACssPinProp>, onPinProp);
}

#undef LA_READ_ROW

namespace {

// The row splitter takes the quotes off a fully quoted element, but the first and the last element
// hold a parenthesis as well: once it is gone, their quotes come off the same way (blanks around
// the quotes do not count), so that every member comes back alike.
void unquoteMember(std::string& member) {
  const std::size_t open = member.find_first_not_of(' ');
  const std::size_t close = member.find_last_not_of(' ');
  if (open == std::string::npos || close == open || member[open] != '"' || member[close] != '"') return;
  member = member.substr(open + 1, close - open - 1);
}

}  // namespace

// The group's members are the row's own texts: the opening parenthesis comes off the first element
// and the closing one off the last, in place, and the texts stay the row's. Only the enclosing pair
// is removed, so that names such as D(0) keep their own parentheses.
void LACssParser::readBubbleGroup(const LPMatrixRow& row) {
  SlotRecord<LACssBubbleGroup> group(recordMemory().slot);
  for (int column = 1; column < row.getColumnCount(); ++column) group->members.add(row.getColumn(column));
  if (!group->members.isEmpty()) {
    std::string& first = static_cast<LBString*>(group->members.getAt(0))->str();
    const bool openedByParenthesis = !first.empty() && first.front() == '(';
    if (openedByParenthesis) first.erase(0, 1);
    std::string& last = static_cast<LBString*>(group->members.getAt(group->members.getSize() - 1))->str();
    const bool closedByParenthesis = !last.empty() && last.back() == ')';
    if (closedByParenthesis) last.pop_back();
    if (openedByParenthesis) unquoteMember(first);
    if (closedByParenthesis && (&last != &first || !openedByParenthesis)) unquoteMember(last);
  }
  onBubbleGroup(group.get());
}
