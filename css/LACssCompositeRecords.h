#pragma once
// The composite records with which a host groups what it has read into larger objects. The library
// never fills or reads them; it gives them their layout, construction, copies and destruction.
// Members are public and declared in their fixed order; what they mean is the host's.
//
// Copies never let two records own one object. An owned text is duplicated; an owned list becomes
// a new list with the source list's flags. A list that does not own its entries shares them with
// the source; a list that owns them (those of LACssConnectionObj) receives a clone of each entry
// (LBObject::clone), and entries that cannot clone themselves are left out of the copy.
// An owned member that the host set to null stays null in a copy and is skipped on destruction.
#include <cstdint>

#include "LACssRecords.h"
#include "QuillmarkExport.h"
#include "arvel/LBCollections.h"

// Points of a polygon. The list, which owns its entries, is created by the record but never
// destroyed by it: it is the host's to dispose of, and copies refer to the same list.
class QUILLMARK_API LACssPolygon : public LBObject {
 public:
  LACssPolygon();
  LACssPolygon(const LACssPolygon& other);
  // Takes the other record's list pointer; the list this record referred to stays alive.
  LACssPolygon& operator=(const LACssPolygon& other);
  ~LACssPolygon() override;
  LB_DECLARE_CLASS_NAME();

  LBListOb* list = nullptr;  // not owned
  std::int32_t valueA;       // 0
  std::int32_t valueB;       // 0
};

// A rectangle by two corners.
class QUILLMARK_API LACssRect : public LBObject {
 public:
  LACssRect();
  LACssRect(const LACssRect& other);
  LACssRect& operator=(const LACssRect& other);
  ~LACssRect() override;
  LB_DECLARE_CLASS_NAME();

  LACssCoordinate cornerA;
  LACssCoordinate cornerB;
  std::int32_t valueA;  // 0
  std::int32_t valueB;  // 0
};

// A text shape: a text at a location and a list of references the record owns (not its entries).
class QUILLMARK_API LACssTextShape : public LBObject {
 public:
  LACssTextShape();
  // Copies valueA, location and text and gives the record a new list of the source's entries,
  // walking the source list with its own cursor. A null source gives a default record.
  explicit LACssTextShape(LACssTextShape* source);
  LACssTextShape(const LACssTextShape& other);
  LACssTextShape& operator=(const LACssTextShape& other);
  ~LACssTextShape() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t valueA;  // 0
  LACssCoordinate location;
  LBString text;
  LBListOb* list = nullptr;  // owned
};

// A custom shape: a text at a location, two owned texts and a list of references the record owns
// (not its entries).
class QUILLMARK_API LACssCustomShape : public LBObject {
 public:
  LACssCustomShape();
  // As the text shape's, with extraList for list, and own copies of the two extra texts.
  explicit LACssCustomShape(LACssCustomShape* source);
  LACssCustomShape(const LACssCustomShape& other);
  LACssCustomShape& operator=(const LACssCustomShape& other);
  ~LACssCustomShape() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t valueA;  // 0
  LACssCoordinate location;
  LBString text;
  LBString* extraText1 = nullptr;  // owned
  LBListOb* extraList = nullptr;   // owned
  LBString* extraText2 = nullptr;  // owned
};

// A group of graphics: a location and three lists of references the record owns (not their
// entries).
class QUILLMARK_API LACssGraphicalGroup : public LBObject {
 public:
  LACssGraphicalGroup();
  // Copies valueA, valueB and location and gives the record three new lists of the source's
  // entries, walking each source list with its own cursor. A null source gives a default record.
  explicit LACssGraphicalGroup(LACssGraphicalGroup* source);
  LACssGraphicalGroup(const LACssGraphicalGroup& other);
  LACssGraphicalGroup& operator=(const LACssGraphicalGroup& other);
  ~LACssGraphicalGroup() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t valueA;  // 0
  LACssCoordinate location;
  LBListOb* listA = nullptr;  // owned
  LBListOb* listB = nullptr;  // owned
  LBListOb* listC = nullptr;  // owned
  std::int32_t valueB;        // 0
};

// A connection with an object of any class and three lists; the record owns the object, the lists
// and, through the lists' flag, their entries. A copy gets a clone of the object (none when its
// class cannot clone itself) and clones of the entries, so it never deletes what the source owns.
class QUILLMARK_API LACssConnectionObj : public LBObject {
 public:
  LACssConnectionObj();
  LACssConnectionObj(const LACssConnectionObj& other);
  LACssConnectionObj& operator=(const LACssConnectionObj& other);
  ~LACssConnectionObj() override;
  LB_DECLARE_CLASS_NAME();

  LBObject* object = nullptr;  // owned; null
  LBListOb* listA = nullptr;   // owned, owns its entries
  LBListOb* listB = nullptr;   // owned, owns its entries
  LBListOb* listC = nullptr;   // owned, owns its entries
  bool flag;                   // true
};
