/*
 * Keeps lists of object pointers that may own their entries, joins string lists into one text and
 * reads words by position. The ownership flag decides whether copying clones the entries or shares
 * the pointers, and whether clearing deletes them. Lists add a built-in cursor, which callers can
 * replace with a position of their own.
 */
#include "arvel/LBCollections.h"

#include <algorithm>

LBArrayOb::LBArrayOb(bool ownsEntries, bool flag2, bool flag3)
    : ownsEntries_(ownsEntries), flag2_(flag2), flag3_(flag3) {}

LBArrayOb::LBArrayOb(const LBArrayOb& other, bool ownsEntries)
    : LBObject(other), ownsEntries_(ownsEntries), flag2_(other.flag2_), flag3_(other.flag3_) {
  entries_ = entriesFor(other);
}

// The target keeps its own ownership and flags; only the entries are taken over.
LBArrayOb& LBArrayOb::operator=(const LBArrayOb& other) {
  if (this != &other) {
    // Copy first: the other array may refer to the very entries that removeAll deletes.
    std::vector<LBObject*> copied = entriesFor(other);
    removeAll();
    entries_ = std::move(copied);
  }
  return *this;
}

std::vector<LBObject*> LBArrayOb::entriesFor(const LBArrayOb& other) const {
  if (!ownsEntries_) return other.entries_;
  std::vector<LBObject*> clones;
  clones.reserve(other.entries_.size());
  for (const LBObject* entry : other.entries_) {
    if (entry == nullptr) {
      clones.push_back(nullptr);
    } else if (LBObject* clone = entry->clone()) {
      // A clone that comes back null is dropped, so the copy can be shorter than the source, while
      // null entries keep their place.
      clones.push_back(clone);
    }
  }
  return clones;
}

LBArrayOb::~LBArrayOb() {
  removeAll();
}

LB_DEFINE_CLASS_NAME(LBArrayOb, LBObject)

bool LBArrayOb::setAt(int position, LBObject* entry) {
  if (position < 0 || position >= getSize()) return false;
  entries_[static_cast<std::size_t>(position)] = entry;
  return true;
}

void LBArrayOb::removeAll() {
  if (ownsEntries_) {
    // Take the entries out first: an entry's destructor must not see itself in the array.
    std::vector<LBObject*> doomed;
    doomed.swap(entries_);
    for (LBObject* entry : doomed) delete entry;
  }
  entries_.clear();
}

LBListOb& LBListOb::operator=(const LBListOb& other) {
  LBArrayOb::operator=(other);
  cursor_ = 0;
  return *this;
}

LBListOb::~LBListOb() = default;

LB_DEFINE_CLASS_NAME(LBListOb, LBArrayOb)

void LBListOb::initPosition(LBPosition* position) {
  if (position != nullptr) {
    position->index = 0;
  } else {
    cursor_ = 0;
  }
}

LBObject* LBListOb::getNext(LBPosition* position) {
  // A reference, so the increment below advances the caller's position or the shared cursor
  // itself.
  std::size_t& at = position != nullptr ? position->index : cursor_;
  // A null entry also returns nullptr but still advances, so nullptr alone does not prove the end.
  if (at >= entries_.size()) return nullptr;
  return entries_[at++];
}

bool LBListOb::remove(LBObject* entry) {
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  if (it == entries_.end()) return false;
  std::size_t index = static_cast<std::size_t>(it - entries_.begin());
  entries_.erase(it);
  // Keeps the next entry the same: with the cursor at 3, removing index 1 moves it to 2. Positions
  // held by callers are not adjusted.
  if (cursor_ > index) --cursor_;
  return true;
}

LBListString::LBListString(bool ownsEntries, bool flag2, bool flag3, int)
    : LBListOb(ownsEntries, flag2, flag3) {}

LBListString::~LBListString() = default;

LB_DEFINE_CLASS_NAME(LBListString, LBListOb)

LBString LBListString::getAsStr(const char* separator, LBString* out) const {
  LBString joined;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    if (i > 0) joined.append(separator);
    // Entries must be LBString, as the cast is unchecked. A null adds no text but keeps its
    // separator: "a", null, "b" with "," gives "a,,b".
    if (entries_[i] != nullptr) joined.append(*static_cast<const LBString*>(entries_[i]));
  }
  if (out != nullptr) *out = joined;
  return joined;
}

LBArrayWord::LBArrayWord(bool, bool, int) {}

LBArrayWord::~LBArrayWord() = default;

LB_DEFINE_CLASS_NAME(LBArrayWord, LBObject)

LBObject* LBArrayWord::clone() const {
  return new LBArrayWord(*this);
}

std::uint16_t LBArrayWord::getAt(int position) const {
  // Out of range reads as 0, the same as a stored 0.
  if (position < 0 || position >= getSize()) return 0;
  return words_[static_cast<std::size_t>(position)];
}
