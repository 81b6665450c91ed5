#pragma once
#include <initializer_list>
#include <vector>

#include "arvel/LBTreeNode.h"
#include "dovrin/DovrinExport.h"

class LDTemplateObjectVisitor;

#define LD_TEMPLATE_CLASS(Class, TextCount) class Class;
#include "dovrin/LDTemplateVisitTable.def"
#undef LD_TEMPLATE_CLASS

// An object of a symbol template: a tree node whose children it owns, in order, carrying a fixed
// number of text attributes. Attributes are numbered from 1 in their declared order; a host
// builds an object from them in that order, and missing ones start empty.
class DOVRIN_API LDTemplateObject : public LBTreeNode {
 public:
  ~LDTemplateObject() override;

  LB_DECLARE_CLASS_NAME();

  // The walk of a visitor: the start visit of this object's class, the children in order (those
  // that are template objects), then the end visit. Returns the visitor's status. The walk keeps
  // its own stack, so a tree of any depth is walked.
  LBStatus* accept(LDTemplateObjectVisitor* visitor);
  virtual LBStatus* acceptStart(LDTemplateObjectVisitor* visitor) = 0;
  virtual LBStatus* acceptEnd(LDTemplateObjectVisitor* visitor) = 0;

  int getTextCount() const { return static_cast<int>(texts_.size()); }
  // Text attribute `position` (1 to getTextCount()), or null outside that range.
  LBString* getText(int position);
  const LBString* getText(int position) const;
  // Ignored outside the range; a null text empties the attribute.
  void setText(int position, const char* text);

  // The pin property template whose list holds this object, or null.
  const LDSymbolPinPropertyTemplate* getListOwner() const { return listOwner_; }

 protected:
  // Texts beyond `textCount` are ignored; null texts start empty.
  LDTemplateObject(int textCount, std::initializer_list<const char*> texts);

 private:
  friend class LDSymbolPinPropertyTemplate;
  std::vector<LBString> texts_;
  const LDSymbolPinPropertyTemplate* listOwner_ = nullptr;
};

// The common part of the template classes: the text count, construction from the texts in
// declared order and the class's start and end visits.
#define LD_DECLARE_TEMPLATE_OBJECT(Class, TextCount)                                                     \
  static constexpr int kTextCount = TextCount;                                                           \
  explicit Class(std::initializer_list<const char*> texts = {}) : LDTemplateObject(kTextCount, texts) {} \
  ~Class() override;                                                                                     \
  LB_DECLARE_CLASS_NAME();                                                                               \
  LBStatus* acceptStart(LDTemplateObjectVisitor* visitor) override;                                      \
  LBStatus* acceptEnd(LDTemplateObjectVisitor* visitor) override

// The root of a symbol template; its children are the graphic, property, pin and pin property
// templates. It has no text attributes.
class DOVRIN_API LDSymbolTemplate : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolTemplate, 0);
};

// The graphic part of a symbol template: eight text attributes.
class DOVRIN_API LDSymbolGraphicTemplate : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolGraphicTemplate, 8);
};

// A group of property templates: two text attributes; its children are property data objects.
class DOVRIN_API LDSymbolPropertyTemplate : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPropertyTemplate, 2);
};

// One property of a property template: eight text attributes.
class DOVRIN_API LDSymbolPropertyTemplateData : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPropertyTemplateData, 8);
};

// The pin part of a symbol template: nine text attributes.
class DOVRIN_API LDSymbolPinTemplate : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPinTemplate, 9);
};

// One pin property of a pin property template: eight text attributes.
class DOVRIN_API LDSymbolPinPropertyTemplateData : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPinPropertyTemplateData, 8);
};

// One mapping of a pin type: three text attributes.
class DOVRIN_API LDSymbolPinTypeMapping : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPinTypeMapping, 3);
};

// A list that owns the template objects in it. The subtree of an element may hold pin property
// templates with lists of their own, nested as deep as a host builds them: the elements of every
// such list are deleted by one loop, so that deleting a deep nest does not recurse.
class DOVRIN_API LDTemplateObjectList : public LBListOb {
 public:
  LDTemplateObjectList() : LBListOb(true, false, false) {}
  LDTemplateObjectList(const LDTemplateObjectList&) = delete;
  LDTemplateObjectList& operator=(const LDTemplateObjectList&) = delete;
  ~LDTemplateObjectList() override;
};

// The pin properties of a symbol template: two text attributes and two lists that own their
// elements, the pin property data objects and the pin type mappings. The list elements are not
// children: a walk of the template does not visit them, so a visitor that wants them walks the
// lists itself (as the symbol template writer does).
class DOVRIN_API LDSymbolPinPropertyTemplate : public LDTemplateObject {
 public:
  LD_DECLARE_TEMPLATE_OBJECT(LDSymbolPinPropertyTemplate, 2);

  // Appends an element and takes it over. Refused (false, and the object stays the caller's) for
  // null and for an object that already belongs to a tree or to a list. A listed element must not
  // be given to a tree afterwards, and its own subtree must not hold this template.
  bool addPinProperty(LDSymbolPinPropertyTemplateData* data);
  bool addPinTypeMapping(LDSymbolPinTypeMapping* mapping);

  // The lists in the order the elements were added; never null. Add through the operations above.
  LBListOb* getPinPropertyList() { return &pinPropertyList_; }
  LBListOb* getPinTypeMappingList() { return &pinTypeMappingList_; }

 private:
  bool addToList(LBListOb& list, LDTemplateObject* element);

  LDTemplateObjectList pinPropertyList_;
  LDTemplateObjectList pinTypeMappingList_;
};

#undef LD_DECLARE_TEMPLATE_OBJECT
