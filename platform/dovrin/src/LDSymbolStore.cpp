/*
 * Keeps a symbol's children as small records until an object is needed. Records are cut from
 * blocks that do not move, so pointers to them hold as long as the store does; strings go to a
 * separate buffer whose first block may move, so records name them by TextRef. makeObject builds
 * an object from a record and leaves the record unchanged, so one record can serve several views.
 */
#include "LDSymbolStore.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace dovrin::detail {

namespace {

// Blocks grow to this size and stay there: large enough that a block costs one allocation for
// thousands of records, small enough that the last one wastes little.
constexpr std::size_t kLargestBlock = std::size_t{1} << 20;
constexpr std::size_t kRecordAlignment = alignof(std::max_align_t) < 8 ? alignof(std::max_align_t) : 8;
constexpr std::size_t kFirstTextCapacity = 256;

// Rounds up to a multiple of the alignment: with 8, 13 becomes 16 and 16 stays 16. The mask works
// only for a power of two.
constexpr std::size_t aligned(std::size_t bytes) {
  return (bytes + kRecordAlignment - 1) & ~(kRecordAlignment - 1);
}

LBRotation* rotationOf(std::int32_t degrees) {
  auto rotation = std::make_unique<LBRotation>();
  rotation->setTypeId(1, degrees, nullptr);
  return rotation.release();
}

}  // namespace

RecordBlocks::~RecordBlocks() {
  while (last_ != nullptr) {
    // The link lies inside the block, so it is read before the block is freed. No destructor runs
    // for the records, so they must hold nothing that needs one.
    Block* previous = last_->previous;
    std::free(last_);
    last_ = previous;
  }
}

void* RecordBlocks::allocate(std::size_t bytes) {
  bytes = aligned(bytes);
  // What is left of the current block is given up when the next record does not fit. A request
  // larger than nextSize_ gets a block of its own size plus the header.
  if (bytes > left_) {
    constexpr std::size_t header = aligned(sizeof(Block));
    std::size_t size = std::max(nextSize_, header + bytes);
    auto* block = static_cast<Block*>(std::malloc(size));
    if (block == nullptr) throw std::bad_alloc();
    *block = {last_, size};
    last_ = block;
    next_ = reinterpret_cast<char*>(block) + header;
    left_ = size - header;
    nextSize_ = std::min(nextSize_ * 2, kLargestBlock);
  }
  void* record = next_;
  next_ += bytes;
  left_ -= bytes;
  return record;
}

namespace {
constexpr int kStampShift = 40;  // below it the pin's number, above it the stamp
std::atomic<std::uint64_t> stores{0};
}  // namespace

// The first store gets stamp 1 and the next 2; the count wraps after 24 bits. Relaxed order is
// enough because only the number itself matters.
SymbolStore::SymbolStore() : stamp_(((stores.fetch_add(1, std::memory_order_relaxed) + 1) & 0xffffff) << kStampShift) {}

std::uint64_t SymbolStore::handleOf(PinRecord* pin) {
  pins_.push_back(pin);
  // The size after the push is the pin's number, so numbers start at 1. The third pin of the first
  // store gets (1 << 40) | 3, which pinOf turns back into pins_[2].
  return stamp_ | pins_.size();
}

PinRecord* SymbolStore::pinOf(std::uintptr_t handle) const {
  constexpr std::uint64_t kNumber = (std::uint64_t{1} << kStampShift) - 1;
  // A handle from a store with another stamp is turned away here, before its number is used as an
  // index.
  if ((handle & ~kNumber) != stamp_) return nullptr;
  const std::uint64_t number = handle & kNumber;
  return number >= 1 && number <= pins_.size() ? pins_[number - 1] : nullptr;
}

TextBuffer::TextBuffer() {
  // No short text has this length, so an unused slot matches nothing, not even the empty text.
  for (TextRef& slot : recent_) slot.length = kShortText + 1;
}

TextBuffer::~TextBuffer() {
  for (char* block : owned_) std::free(block);
}

TextRef TextBuffer::add(std::string_view text) {
  if (text.size() > kShortText) {
    // A text ends at its first NUL, the same end that a reader of the stored C string would see.
    // Long texts are stored without a search for an equal one.
    if (const void* nul = std::memchr(text.data(), '\0', text.size()))
      text = text.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - text.data()));
    return append(text);
  }
  // A short text is hashed (FNV-1a) in the same pass that looks for its end.
  std::uint32_t hash = 2166136261u;
  std::size_t length = 0;
  for (; length < text.size() && text[length] != '\0'; ++length) {
    hash = (hash ^ static_cast<unsigned char>(text[length])) * 16777619u;
  }
  text = text.substr(0, length);
  // A slot remembers one text. When another text falls on it, the earlier one stays valid in its
  // block but is no longer shared.
  TextRef& seen = recent_[hash % kRecentTexts];
  if (seen.length == text.size() && view(seen) == text) return seen;
  seen = append(text);
  return seen;
}

TextRef TextBuffer::append(std::string_view text) {
  // The extra byte is for the closing NUL, so even an empty text takes one byte.
  makeRoom(text.size() + 1);
  // A block of several numbers is one allocation: the text may run on past a number's end.
  const std::size_t number = first_ + size_ / kBlock;
  char* at = blocks_[number] + size_ % kBlock;
  // The block number goes into the high bits and the offset into the low ones. With first_ = 2 and
  // size_ = kBlock + 5, the text starts at offset 5 of number 3.
  const TextRef ref{static_cast<std::uint32_t>((number << kBlockBits) | (size_ % kBlock)),
                    static_cast<std::uint32_t>(text.size())};
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  at[text.size()] = '\0';
  size_ += text.size() + 1;
  return ref;
}

void TextBuffer::makeRoom(std::size_t bytes) {
  if (!blocks_.empty() && size_ + bytes <= capacity_) return;
  // The first block grows in place until it is a whole block: a small symbol takes little.
  if (blocks_.size() == 1 && size_ + bytes <= kBlock) {
    // Capacity at least doubles, up to kBlock: with 250 of 256 bytes used, 20 more need 270 and
    // get 512 if kBlock allows it.
    const std::size_t capacity = std::min(kBlock, std::max(capacity_ * 2, size_ + bytes));
    auto* grown = static_cast<char*>(std::realloc(blocks_[0], capacity));
    if (grown == nullptr) throw std::bad_alloc();
    // realloc may move the block, so both tables take the new address. A TextRef stays good, but a
    // raw pointer into the old block does not.
    blocks_[0] = owned_[0] = grown;
    capacity_ = capacity;
    return;
  }
  // Rounded up, so kBlock + 1 bytes take two numbers within one allocation.
  const std::size_t numbers = (bytes + kBlock - 1) / kBlock;
  if (blocks_.size() + numbers > (std::size_t{1} << (32 - kBlockBits))) throw std::bad_alloc();  // 4 GiB
  const std::size_t capacity =
      blocks_.empty() && numbers == 1 ? std::max(kFirstTextCapacity, bytes) : numbers * kBlock;
  // Room is reserved before the block is allocated, so the push_back calls below cannot throw and
  // lose the block.
  owned_.reserve(owned_.size() + 1);
  blocks_.reserve(blocks_.size() + numbers);
  auto* block = static_cast<char*>(std::malloc(capacity));
  if (block == nullptr) throw std::bad_alloc();
  owned_.push_back(block);
  first_ = blocks_.size();
  // Each number gets its own start address, but only the entry in owned_ may be passed to free.
  for (std::size_t i = 0; i < numbers; ++i) blocks_.push_back(block + i * kBlock);
  size_ = 0;
  capacity_ = capacity;
}

// Every object is made as a host would make it, through its constructor and setters, so that a
// made object is in every way the object the values describe.
LDProperty* SymbolStore::makeProperty(const PropertyRecord& record) const {
  auto property = std::make_unique<LDProperty>(texts_.c_str(record.name), texts_.c_str(record.value));
  const std::uint8_t flags = record.head.flags;
  // A property that is not displayed gets no display object, and the position, colour and other
  // display values in its record go unread.
  if ((flags & kDisplayed) != 0) {
    auto display = std::make_unique<LDDisplayAttrProperty>();
    display->setLocation(record.x, record.y);
    // When a flag is missing, the setter is not called and the display keeps what its constructor
    // gave it.
    if ((flags & kHasDegrees) != 0) display->setRotation(rotationOf(record.degrees));
    display->setCharHeight(record.charHeight);
    if ((flags & kHasJustification) != 0) display->setJustification(new LBJustification(record.head.letter));
    if ((flags & kHasColor) != 0) display->setColor(new LBColor(record.color));
    display->getPropVisibility()->setTypeId(0, record.visibility, nullptr);
    display->setParameter((flags & kParameter) != 0);
    property->setDisplayAttr(display.release());  // the property owns its display
  }
  return property.release();
}

namespace {

LBTreeNode* makeLine(const LineRecord& r) {
  return new LDLine2D(r.x1, r.y1, r.x2, r.y2, new LBColor(r.color), new LBLineStyle(r.style),
                      new LBLineWidth(r.head.letter));
}

LBTreeNode* makeArc(const ArcRecord& r) {
  return new LDArc(r.cx, r.cy, r.r1, r.r2, r.start, r.stop, new LBColor(r.color));
}

}  // namespace

// The caller owns the result. The casts below rely on the head standing at the very start of each
// record and on its kind naming the record's type.
LBTreeNode* SymbolStore::makeObject(const Head& head) const {
  switch (head.kind) {
    case Kind::Line:
      return makeLine(reinterpret_cast<const LineRecord&>(head));
    case Kind::Arc:
      return makeArc(reinterpret_cast<const ArcRecord&>(head));
    case Kind::Text: {
      const auto& r = reinterpret_cast<const TextRecord&>(head);
      // Both corners of the box are the text's own position, so the box is a single point.
      auto text = std::make_unique<LDCommentText>(texts_.c_str(r.text), r.x, r.y, r.x, r.y, r.x, r.y, r.degrees,
                                                  new LBJustification(r.head.letter), new LBColor(r.color));
      text->setRotation(rotationOf(r.degrees));
      text->setStrLength(r.strLength);
      text->setCharHeight(r.charHeight);
      return text.release();
    }
    case Kind::Bitmap: {
      const auto& r = reinterpret_cast<const BitmapRecord&>(head);
      auto bitmap = std::make_unique<LDBitmap>(r.x1, r.y1, r.x2, r.y2, texts_.c_str(r.path));
      bitmap->setLocation(r.locationX, r.locationY);
      bitmap->quarterTurns = r.quarterTurns;
      bitmap->setImageSize(r.width, r.height);
      return bitmap.release();
    }
    case Kind::Pin: {
      const auto& r = reinterpret_cast<const PinRecord&>(head);
      auto port = std::make_unique<LDPortReference>(texts_.c_str(r.name));
      LDDisplayAttrSymbolPort* display = port->getDisplay();
      const std::uint8_t flags = r.head.flags;
      display->getHotSpot()->set(r.hotSpotX, r.hotSpotY);
      display->setNameLocation(r.nameX, r.nameY);
      display->setBubbleable((flags & kBubbleable) != 0);
      display->setBubbled((flags & kBubbled) != 0);
      if ((flags & kHasBubbleLine) != 0) {
        // appendPin put the BubbleLine directly behind the record, and only when it also set this
        // flag.
        const auto* bubble = reinterpret_cast<const BubbleLine*>(&r + 1);
        display->getBubbleLine()->setPoints(bubble->x1, bubble->y1, bubble->x2, bubble->y2);
      }
      display->setFilled((flags & kFilled) != 0);
      display->setHeight(r.height);
      display->setPinLength(r.pinLength);
      if ((flags & kHasDegrees) != 0) display->setRotation(rotationOf(r.degrees));
      if ((flags & kHasJustification) != 0) display->setJustification(new LBJustification(r.head.letter));
      port->setDisplayed((flags & kDisplayed) != 0);
      // Each call makes new properties from the chain, so two ports made from one record share
      // none.
      for (const PropertyRecord* property = r.first; property != nullptr; property = property->next) {
        port->addProperty(makeProperty(*property));  // the port owns its properties
      }
      return port.release();
    }
    case Kind::Property:
      return makeProperty(reinterpret_cast<const PropertyRecord&>(head));
  }
  return nullptr;
}

}  // namespace dovrin::detail
