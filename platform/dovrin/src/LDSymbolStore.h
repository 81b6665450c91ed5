#pragma once
// The store of a compact symbol (see LDSymbol): records of its unmade graphics, pins and
// properties, their texts, and what the symbol must remember of the objects made from them.
//
// Records are plain values, each kind in a layout of its own, cut from a few blocks that never move,
// so that an unmade child's word is its record's address with the lowest bit set. Texts are
// copied end to end, each followed by a NUL, into one buffer that grows in place; records refer to
// them by offset. Nothing in the store refers to a made object's parts, and no made object to the
// store, so made objects live on whatever happens to the store.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dovrin/LDSymbol.h"

namespace dovrin::detail {

enum class Kind : std::uint8_t { Line, Arc, Text, Bitmap, Pin, Property };

// The first member of every record.
struct Head {
  Kind kind;
  std::uint8_t flags = 0;
  char letter = 0;  // a line's width, a text's, pin's or property display's justification
};

struct TextRef {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

struct LineRecord {
  Head head;
  std::int32_t x1, y1, x2, y2, color, style;
};

struct ArcRecord {
  Head head;
  std::int32_t cx, cy, r1, r2, color;
  double start, stop;
};

struct TextRecord {
  Head head;
  std::int32_t x, y, degrees, color, strLength, charHeight;
  TextRef text;
};

struct BitmapRecord {
  Head head;
  std::int32_t x1, y1, x2, y2, locationX, locationY, quarterTurns, width, height;
  TextRef path;
};

// Flags of pin and property records.
enum RecordFlags : std::uint8_t {
  kDisplayed = 1,
  kHasDegrees = 2,
  kHasJustification = 4,
};
enum PropertyFlags : std::uint8_t {
  kHasColor = 8,
  kParameter = 16,
};
enum PinFlags : std::uint8_t {
  kBubbleable = 8,
  kBubbled = 16,
  kFilled = 32,
  kHasBubbleLine = 64,
};

struct PropertyRecord {
  Head head;
  TextRef name, value;
  std::int32_t x, y, degrees, charHeight, color, visibility;
  PropertyRecord* next;  // the pin's next property
};

// The record of a pin whose bubble line is set is followed by the line.
struct PinRecord {
  Head head;
  TextRef name;
  std::int32_t hotSpotX, hotSpotY, nameX, nameY, height, pinLength, degrees;
  PropertyRecord* first;
  PropertyRecord* last;
};

struct BubbleLine {
  std::int32_t x1, y1, x2, y2;
};

// Blocks of records: each block twice the one before, up to a limit; freed together.
class RecordBlocks {
 public:
  RecordBlocks() = default;
  RecordBlocks(const RecordBlocks&) = delete;
  RecordBlocks& operator=(const RecordBlocks&) = delete;
  ~RecordBlocks();

  // Bytes for one record, aligned for any record.
  void* allocate(std::size_t bytes);

 private:
  struct Block {
    Block* previous;
    std::size_t size;
  };
  Block* last_ = nullptr;
  char* next_ = nullptr;
  std::size_t left_ = 0;
  std::size_t nextSize_ = 1024;
};

// Every text of a symbol, end to end, in blocks of 1 MiB that never move (the first grows to that
// size in place; a longer text has a block of its own): an offset's high bits name the block, its
// low bits the place in it. Short texts repeat (the names of pin properties, their values): one
// seen lately is not copied again, and the records share it.
class TextBuffer {
 public:
  TextBuffer();
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  // Copies the text up to its first NUL. A symbol holds at most 4 GiB of texts; beyond, this throws
  // std::bad_alloc, as running out of memory does.
  TextRef add(std::string_view text);
  std::string_view view(TextRef text) const { return {c_str(text), text.length}; }
  // NUL-terminated.
  const char* c_str(TextRef text) const { return blocks_[text.offset >> kBlockBits] + (text.offset & kInBlock); }

 private:
  static constexpr int kBlockBits = 20;
  static constexpr std::size_t kBlock = std::size_t{1} << kBlockBits;
  static constexpr std::uint32_t kInBlock = kBlock - 1;
  static constexpr std::size_t kShortText = 24;
  static constexpr std::size_t kRecentTexts = 256;

  TextRef append(std::string_view text);
  // Room for `bytes` at size_ in the last block, a new block made when needed.
  void makeRoom(std::size_t bytes);

  std::vector<char*> blocks_;  // by number; a long text's block takes as many numbers as MiB
  std::vector<char*> owned_;   // the blocks to free
  std::size_t first_ = 0;      // the last block's first number
  std::size_t size_ = 0;       // used of the last block
  std::size_t capacity_ = 0;   // of the last block
  // Short texts added lately, by a hash of their bytes; a length beyond kShortText marks a free slot.
  TextRef recent_[kRecentTexts];
};

class SymbolStore {
 public:
  SymbolStore();

  template <class Record>
  Record* make(std::size_t extra = 0) {
    return ::new (records_.allocate(sizeof(Record) + extra)) Record();
  }
  TextRef text(std::string_view text) { return texts_.add(text); }
  // A pin's handle is its number among the store's pins, plus one, marked with the store's own
  // stamp, so that a handle of another store names no pin here. 0 names none.
  std::uint64_t handleOf(PinRecord* pin);
  // The pin record a handle names, or null.
  PinRecord* pinOf(std::uint64_t handle) const;
  std::string_view view(TextRef text) const { return texts_.view(text); }

  // The object of a record, made from its values; for a view or to be kept.
  LBTreeNode* makeObject(const Head& record) const;
  LDProperty* makeProperty(const PropertyRecord& record) const;

  static std::uintptr_t wordOf(const void* record) { return reinterpret_cast<std::uintptr_t>(record) | 1; }
  static const Head& recordOf(std::uintptr_t word) { return *reinterpret_cast<const Head*>(word & ~std::uintptr_t{1}); }

  // Set once the symbol's property list holds every property: properties appended after that are
  // made at once.
  bool propertiesListed = false;
  // Records of the symbol's own properties appended so far.
  std::size_t symbolProperties = 0;

  // What the symbol remembers of the objects made for good from its records, under `mutex`, since
  // objects are made from any thread: the properties (in the property list, until it is complete),
  // and the ports of the pins (which take the pin properties appended later).
  std::mutex mutex;
  std::unordered_set<const LBTreeNode*> listedMade;
  std::unordered_map<const PinRecord*, LDPort*> madePins;
  std::unordered_map<const LBTreeNode*, const PinRecord*> pinOfPort;

 private:
  RecordBlocks records_;
  TextBuffer texts_;
  std::vector<PinRecord*> pins_;
  std::uint64_t stamp_;
};

}  // namespace dovrin::detail
