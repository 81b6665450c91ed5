/*
 * Builds, copies, assigns and destroys six record types, and settles who owns the lists and texts
 * behind their raw pointers. Text shapes, custom shapes and graphical groups have two copying
 * routes: the pointer constructors accept null and walk the source's lists into new non-owning
 * ones, while the copy constructors keep each list's own flags. Where assignment is written out,
 * it makes a complete copy, swaps the pointers and lets the temporary's destructor free the old
 * members. The polygon stands apart, since its destructor leaves its list alone.
 */
#include "LACssCompositeRecords.h"

#include <memory>
#include <utility>

LB_DEFINE_CLASS_NAME(LACssPolygon, LBObject)
LB_DEFINE_CLASS_NAME(LACssRect, LBObject)
LB_DEFINE_CLASS_NAME(LACssTextShape, LBObject)
LB_DEFINE_CLASS_NAME(LACssCustomShape, LBObject)
LB_DEFINE_CLASS_NAME(LACssGraphicalGroup, LBObject)
LB_DEFINE_CLASS_NAME(LACssConnectionObj, LBObject)

namespace {

// Owned members are built into these first and handed to the record's raw pointers only when
// every one exists, so a failed allocation leaves nothing behind.
using OwnedText = std::unique_ptr<LBString>;
using OwnedList = std::unique_ptr<LBListOb>;

// Only the ownership flag varies between the records: true makes the list responsible for its
// entries, false leaves them to someone else.
OwnedList newList(bool ownsEntries) {
  return std::make_unique<LBListOb>(ownsEntries, false, false);
}

// A null source stays null, so a copied record lacks the same texts as its original; formattedText
// turns null into an empty text instead.
OwnedText copyText(const LBString* source) {
  return source != nullptr ? std::make_unique<LBString>(*source) : nullptr;
}

// A new list with the source's flags (LBListOb's copy): a list that owns its entries holds clones
// of them, the others share the entries.
OwnedList copyList(const LBListOb* source) {
  return source != nullptr ? std::make_unique<LBListOb>(*source) : nullptr;
}

// A new list that does not own its entries, filled by walking the source with its own cursor.
OwnedList walkedList(LBListOb* source) {
  // Even a null source yields an empty list, so records built through the pointer constructors
  // never hold a null list.
  OwnedList copy = newList(false);
  if (source == nullptr) return copy;
  // This moves the source's own cursor, so a caller midway through walking the same list loses its
  // place. The copy receives the same entry pointers: a source holding two entries gives a list of
  // those same two objects, which must outlive the copy.
  source->initPosition(nullptr);
  while (LBObject* entry = source->getNext(nullptr)) copy->add(entry);
  return copy;
}

OwnedText formattedText(const LBString* source) {
  auto text = std::make_unique<LBString>();
  // The text goes in as an argument and not as the format, so a percent sign in it is copied as it
  // stands.
  if (source != nullptr) text->format("%s", source->getBuffer());
  return text;
}

}  // namespace

LACssPolygon::LACssPolygon() : valueA(0), valueB(0) {
  list = newList(true).release();
}

// Memberwise copying takes the list pointer itself, so both polygons then refer to one list and an
// entry added through either shows in both. A destructor that deleted the list would free it
// twice.
LACssPolygon::LACssPolygon(const LACssPolygon& other) = default;
LACssPolygon& LACssPolygon::operator=(const LACssPolygon& other) = default;
LACssPolygon::~LACssPolygon() = default;  // the list is the host's

LACssRect::LACssRect() : valueA(0), valueB(0) {}
LACssRect::LACssRect(const LACssRect& other) = default;
LACssRect& LACssRect::operator=(const LACssRect& other) = default;
LACssRect::~LACssRect() = default;  // cornerB, then cornerA

LACssTextShape::LACssTextShape() : valueA(0) {
  list = newList(false).release();
}

// The LBObject part starts at its default and is not taken from the source. A null source gives
// the same state as the default constructor.
LACssTextShape::LACssTextShape(LACssTextShape* source) : valueA(0) {
  OwnedList copy = walkedList(source != nullptr ? source->list : nullptr);
  if (source != nullptr) {
    valueA = source->valueA;
    location.x = source->location.x;
    location.y = source->location.y;
    text = source->text;
  }
  list = copy.release();
}

// Unlike the pointer constructor, this clones the entries when the source's list owns them, and a
// null list stays null.
LACssTextShape::LACssTextShape(const LACssTextShape& other)
    : LBObject(other), valueA(other.valueA), location(other.location), text(other.text) {
  list = copyList(other.list).release();
}

LACssTextShape& LACssTextShape::operator=(const LACssTextShape& other) {
  if (this == &other) return *this;
  // The list is duplicated before any member changes, so a failed allocation here leaves this
  // record as it was. After the swap the temporary holds the old list and deletes it on return.
  LACssTextShape copy(other);
  LBObject::operator=(other);
  valueA = other.valueA;
  location = other.location;
  text = other.text;
  std::swap(list, copy.list);
  return *this;
}

LACssTextShape::~LACssTextShape() {
  // Whether the entries go too depends on the list's flag: the default and pointer constructors
  // make lists that leave them alive.
  delete list;
}

LACssCustomShape::LACssCustomShape() : valueA(0) {
  // A constructor that throws never reaches its own destructor, so raw members set too early would
  // leak; the smart pointers free whatever was already made.
  auto text1 = std::make_unique<LBString>();
  OwnedList entries = newList(false);
  auto text2 = std::make_unique<LBString>();
  extraText1 = text1.release();
  extraList = entries.release();
  extraText2 = text2.release();
}

// Both extra texts always exist afterwards, empty where the source or its text was null, whereas
// the copy constructor keeps a null text null.
LACssCustomShape::LACssCustomShape(LACssCustomShape* source) : valueA(0) {
  OwnedList entries = walkedList(source != nullptr ? source->extraList : nullptr);
  OwnedText text1 = formattedText(source != nullptr ? source->extraText1 : nullptr);
  OwnedText text2 = formattedText(source != nullptr ? source->extraText2 : nullptr);
  if (source != nullptr) {
    valueA = source->valueA;
    location.x = source->location.x;
    location.y = source->location.y;
    text = source->text;
  }
  extraText1 = text1.release();
  extraList = entries.release();
  extraText2 = text2.release();
}

LACssCustomShape::LACssCustomShape(const LACssCustomShape& other)
    : LBObject(other), valueA(other.valueA), location(other.location), text(other.text) {
  OwnedText text1 = copyText(other.extraText1);
  OwnedList entries = copyList(other.extraList);
  OwnedText text2 = copyText(other.extraText2);
  extraText1 = text1.release();
  extraList = entries.release();
  extraText2 = text2.release();
}

LACssCustomShape& LACssCustomShape::operator=(const LACssCustomShape& other) {
  if (this == &other) return *this;
  // All three allocations happen in this temporary, so the swaps below only exchange pointers and
  // cannot leave the record with a mix of old and new extras.
  LACssCustomShape copy(other);
  LBObject::operator=(other);
  valueA = other.valueA;
  location = other.location;
  text = other.text;
  std::swap(extraText1, copy.extraText1);
  std::swap(extraList, copy.extraList);
  std::swap(extraText2, copy.extraText2);
  return *this;
}

LACssCustomShape::~LACssCustomShape() {
  delete extraText1;
  delete extraText2;
  delete extraList;
}

LACssGraphicalGroup::LACssGraphicalGroup() : valueA(0), valueB(0) {
  OwnedList a = newList(false);
  OwnedList b = newList(false);
  OwnedList c = newList(false);
  listA = a.release();
  listB = b.release();
  listC = c.release();
}

// The location is copied as well: a copy that lost it would move the group.
LACssGraphicalGroup::LACssGraphicalGroup(LACssGraphicalGroup* source) : valueA(0), valueB(0) {
  // The three new lists share their entries with the source's lists and own none, even if the
  // source's lists do.
  OwnedList a = walkedList(source != nullptr ? source->listA : nullptr);
  OwnedList b = walkedList(source != nullptr ? source->listB : nullptr);
  OwnedList c = walkedList(source != nullptr ? source->listC : nullptr);
  if (source != nullptr) {
    valueA = source->valueA;
    valueB = source->valueB;
    location.x = source->location.x;
    location.y = source->location.y;
  }
  listA = a.release();
  listB = b.release();
  listC = c.release();
}

LACssGraphicalGroup::LACssGraphicalGroup(const LACssGraphicalGroup& other)
    : LBObject(other), valueA(other.valueA), location(other.location), valueB(other.valueB) {
  OwnedList a = copyList(other.listA);
  OwnedList b = copyList(other.listB);
  OwnedList c = copyList(other.listC);
  listA = a.release();
  listB = b.release();
  listC = c.release();
}

LACssGraphicalGroup& LACssGraphicalGroup::operator=(const LACssGraphicalGroup& other) {
  if (this == &other) return *this;
  // Copying first means the old lists stay in place until replacements for all three exist; the
  // temporary then deletes them.
  LACssGraphicalGroup copy(other);
  LBObject::operator=(other);
  valueA = other.valueA;
  location = other.location;
  std::swap(listA, copy.listA);
  std::swap(listB, copy.listB);
  std::swap(listC, copy.listC);
  valueB = other.valueB;
  return *this;
}

LACssGraphicalGroup::~LACssGraphicalGroup() {
  delete listA;
  delete listB;
  delete listC;
}

LACssConnectionObj::LACssConnectionObj() : flag(true) {
  // These lists own their entries, unlike those of the shapes and the group, so copying a
  // connection clones the entries and destroying it destroys them.
  OwnedList a = newList(true);
  OwnedList b = newList(true);
  OwnedList c = newList(true);
  listA = a.release();
  listB = b.release();
  listC = c.release();
}

LACssConnectionObj::LACssConnectionObj(const LACssConnectionObj& other) : LBObject(other), flag(other.flag) {
  // The clone belongs to this record, whose destructor deletes it. Until the lists are copied too,
  // the smart pointer holds it, so a failure in between frees it.
  std::unique_ptr<LBObject> clone(other.object != nullptr ? other.object->clone() : nullptr);
  OwnedList a = copyList(other.listA);
  OwnedList b = copyList(other.listB);
  OwnedList c = copyList(other.listC);
  object = clone.release();
  listA = a.release();
  listB = b.release();
  listC = c.release();
}

LACssConnectionObj& LACssConnectionObj::operator=(const LACssConnectionObj& other) {
  if (this == &other) return *this;
  // The old object and lists pass to this temporary through the swaps and are destroyed with it,
  // so pointers that callers kept to them or to owned entries are invalid after an assignment.
  LACssConnectionObj copy(other);
  LBObject::operator=(other);
  std::swap(object, copy.object);
  std::swap(listA, copy.listA);
  std::swap(listB, copy.listB);
  std::swap(listC, copy.listC);
  flag = other.flag;
  return *this;
}

LACssConnectionObj::~LACssConnectionObj() {
  delete listA;
  delete listB;
  delete object;
  delete listC;
}
