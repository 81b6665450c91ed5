#pragma once
#include <cstdint>
#include <vector>

#include "arvel/LBString.h"

// A cursor into a list, for walks that must not disturb the list's own cursor.
class ARVEL_API LBPosition {
 public:
  std::size_t index = 0;
};

// An array of object references. With `ownsEntries` it deletes its entries when it is destroyed or
// emptied; the other two flags are kept for callers and change nothing here.
class ARVEL_API LBArrayOb : public LBObject {
 public:
  explicit LBArrayOb(bool ownsEntries = false, bool flag2 = false, bool flag3 = false);
  // A second array referring to the same entries; `ownsEntries` is the copy's own flag, so copy an
  // owning array only with false.
  LBArrayOb(const LBArrayOb& other, bool ownsEntries);
  LBArrayOb(const LBArrayOb& other) = delete;
  // Takes over the other array's entries (not its ownership flag).
  LBArrayOb& operator=(const LBArrayOb& other);
  ~LBArrayOb() override;

  LB_DECLARE_CLASS_NAME();

  int getSize() const { return static_cast<int>(entries_.size()); }
  bool isEmpty() const { return entries_.empty(); }
  // Null when the position is out of range.
  LBObject* getAt(int position) const {
    return position >= 0 && position < getSize() ? entries_[static_cast<std::size_t>(position)] : nullptr;
  }
  void add(LBObject* entry) { entries_.push_back(entry); }
  // Replaces the entry at a position inside the array; the old entry is not deleted.
  bool setAt(int position, LBObject* entry);
  // Removes every entry, deleting them when the array owns its entries.
  void removeAll();
  // Forgets every entry without deleting any.
  void clearReferences() { entries_.clear(); }
  bool ownsEntries() const { return ownsEntries_; }
  void reserve(int count) { entries_.reserve(static_cast<std::size_t>(count)); }

 protected:
  std::vector<LBObject*> entries_;
  bool ownsEntries_;
  bool flag2_;
  bool flag3_;
};

// A list of object references with a built-in cursor: initPosition(nullptr), then getNext(nullptr)
// until it returns null. A caller's LBPosition walks the list without touching that cursor.
class ARVEL_API LBListOb : public LBArrayOb {
 public:
  explicit LBListOb(bool ownsEntries = false, bool flag2 = false, bool flag3 = false)
      : LBArrayOb(ownsEntries, flag2, flag3) {}
  LBListOb(const LBListOb& other, bool ownsEntries) : LBArrayOb(other, ownsEntries) {}
  LBListOb(const LBListOb& other) = delete;
  LBListOb& operator=(const LBListOb& other);
  ~LBListOb() override;

  LB_DECLARE_CLASS_NAME();

  int getCount() const { return getSize(); }
  void initPosition(LBPosition* position);
  LBObject* getNext(LBPosition* position);
  // Removes one entry without deleting it.
  bool remove(LBObject* entry);

 private:
  std::size_t cursor_ = 0;
};

// A list of strings. Built with (true, false, false, 0) it owns its entries.
class ARVEL_API LBListString : public LBListOb {
 public:
  explicit LBListString(bool ownsEntries = true, bool flag2 = false, bool flag3 = false, int growBy = 0);
  ~LBListString() override;

  LB_DECLARE_CLASS_NAME();

  void add(LBString* entry) { LBArrayOb::add(entry); }
  LBString* getStringAt(int position) const { return static_cast<LBString*>(getAt(position)); }
  // The entries joined with `separator`; also stored in `out` when given.
  LBString getAsStr(const char* separator, LBString* out = nullptr) const;
};

// An array of unsigned 16-bit numbers.
class ARVEL_API LBArrayWord : public LBObject {
 public:
  explicit LBArrayWord(bool flag1 = false, bool flag2 = false, int growBy = 0);
  ~LBArrayWord() override;

  LB_DECLARE_CLASS_NAME();

  int getSize() const { return static_cast<int>(words_.size()); }
  // 0 when the position is out of range.
  std::uint16_t getAt(int position) const;
  void add(std::uint16_t word) { words_.push_back(word); }
  const std::vector<std::uint16_t>& words() const { return words_; }

 private:
  std::vector<std::uint16_t> words_;
};
