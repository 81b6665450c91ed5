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
//
// Copies follow the copy's own flag: an owning copy holds clones of the entries (LBObject::clone;
// a null entry stays null, an entry whose class gives no clone is left out), so that two arrays
// never delete one entry; a copy that does not own its entries refers to the same ones.
class ARVEL_API LBArrayOb : public LBObject {
 public:
  explicit LBArrayOb(bool ownsEntries = false, bool flag2 = false, bool flag3 = false);
  // `ownsEntries` is the copy's own flag.
  LBArrayOb(const LBArrayOb& other, bool ownsEntries);
  // Keeps the other array's flag.
  LBArrayOb(const LBArrayOb& other) : LBArrayOb(other, other.ownsEntries_) {}
  // Replaces this array's entries (deleting them when it owns them) by the other's, cloned or
  // referred to as this array's flag says; the flag stays this array's.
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
  // The other array's entries as an array of this array's flag holds them.
  std::vector<LBObject*> entriesFor(const LBArrayOb& other) const;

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
  LBListOb(const LBListOb& other) : LBArrayOb(other) {}
  // As LBArrayOb's; the built-in cursor starts again at the first entry.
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

// A list of strings. Built with (true, false, false, 0) it owns its entries, and then a copy of it
// holds copies of the strings.
class ARVEL_API LBListString : public LBListOb {
 public:
  explicit LBListString(bool ownsEntries = true, bool flag2 = false, bool flag3 = false, int growBy = 0);
  LBListString(const LBListString& other) = default;
  LBListString(const LBListString& other, bool ownsEntries) : LBListOb(other, ownsEntries) {}
  LBListString& operator=(const LBListString& other) = default;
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
  LBObject* clone() const override;

  int getSize() const { return static_cast<int>(words_.size()); }
  // 0 when the position is out of range.
  std::uint16_t getAt(int position) const;
  void add(std::uint16_t word) { words_.push_back(word); }
  const std::vector<std::uint16_t>& words() const { return words_; }

 private:
  std::vector<std::uint16_t> words_;
};
