/*
 * Builds template objects, tree nodes that each carry a fixed number of texts, and sends visitors
 * over them. The walk in accept calls acceptStart on the way into an object and acceptEnd on the
 * way out, and the table at the end turns these into the visitor's visitStart and visit method for
 * the object's class. Pin property templates also keep elements in two lists, which take them over
 * through addToList and delete them in one loop per thread.
 */
#include "dovrin/LDSymbolTemplate.h"

#include <utility>
#include <vector>

#include "LDWalk.h"
#include "dovrin/LDTemplateObjectVisitor.h"

LB_DEFINE_CLASS_NAME(LDTemplateObject, LBTreeNode)
LB_DEFINE_CLASS_NAME(LDTemplateObjectVisitor, LBTreeNodeVisitor)

LDTemplateObject::LDTemplateObject(int textCount, std::initializer_list<const char*> texts)
    : texts_(static_cast<std::size_t>(textCount)) {
  // The count fixes the size, not the list: with a count of 3 and two texts, the third stays
  // default-constructed, and texts beyond the count are dropped.
  std::size_t at = 0;
  for (const char* text : texts) {
    if (at == texts_.size()) break;
    texts_[at++] = text;
  }
}

LDTemplateObject::~LDTemplateObject() = default;
LDTemplateObjectVisitor::~LDTemplateObjectVisitor() = default;

LBStatus* LDTemplateObject::accept(LDTemplateObjectVisitor* visitor) {
  // Entering answers true for each object, so its children are walked and its acceptEnd follows
  // them. The statuses of the single visits are dropped; the caller gets the visitor's own status
  // after the walk.
  dovrin::detail::walkTree(
      *this,
      [](LDTemplateObject& parent, int position) {
        // The false tells walkTree that the tree keeps the child, so it is not deleted after its
        // visit. A child of another class casts to null and is passed over with everything below
        // it.
        return std::pair{dynamic_cast<LDTemplateObject*>(parent.getChildAt(position)), false};
      },
      [&](LDTemplateObject& object) {
        object.acceptStart(visitor);
        return true;
      },
      [&](LDTemplateObject& object) { object.acceptEnd(visitor); });
  return visitor->getStatus();
}

LBString* LDTemplateObject::getText(int position) {
  // Positions count from 1: of three texts, 1 gives index 0 and 3 gives index 2, while 0 and 4
  // give null.
  if (position < 1 || position > getTextCount()) return nullptr;
  return &texts_[static_cast<std::size_t>(position - 1)];
}

const LBString* LDTemplateObject::getText(int position) const {
  return const_cast<LDTemplateObject*>(this)->getText(position);
}

void LDTemplateObject::setText(int position, const char* text) {
  // A position out of range changes nothing and is not reported.
  if (LBString* target = getText(position)) *target = text;
}

LDTemplateObjectList::~LDTemplateObjectList() {
  // The elements that deleting an element hands over come back to the loop already running on
  // this thread, which deletes them in turn.
  thread_local std::vector<LBObject*>* running = nullptr;
  std::vector<LBObject*> elements;
  elements.swap(entries_);
  // If deleting A destroys a list of B and C, that inner destructor only appends both here and
  // returns, and the outer loop then deletes C and B. The stack therefore does not deepen with the
  // nesting of lists.
  if (running != nullptr) {
    running->insert(running->end(), elements.begin(), elements.end());
    return;
  }
  running = &elements;
  while (!elements.empty()) {
    LBObject* element = elements.back();
    // The element leaves the vector before its deletion, because the deletion may append to the
    // same vector, and a later pop would then remove one of the new elements instead.
    elements.pop_back();
    delete element;
  }
  // The vector dies with this call, so a pointer left set would send the next list destroyed on
  // this thread to a dead vector.
  running = nullptr;
}

bool LDSymbolPinPropertyTemplate::addPinProperty(LDSymbolPinPropertyTemplateData* data) {
  return addToList(pinPropertyList_, data);
}

bool LDSymbolPinPropertyTemplate::addPinTypeMapping(LDSymbolPinTypeMapping* mapping) {
  return addToList(pinTypeMappingList_, mapping);
}

// The lists own their elements, so an element held elsewhere would be deleted twice.
bool LDSymbolPinPropertyTemplate::addToList(LBListOb& list, LDTemplateObject* element) {
  // False means the element was not taken and stays with the caller. As listOwner_ is set on
  // success, adding the same element again, to either list, is refused.
  if (element == nullptr || element->getParent() != nullptr || element->listOwner_ != nullptr) return false;
  element->listOwner_ = this;
  list.add(element);
  return true;
}

// The table gives every class its destructor, class name, default visits and accept dispatch.
#define LD_TEMPLATE_CLASS(Class, TextCount)                        \
  Class::~Class() = default;                                       \
  LB_DEFINE_CLASS_NAME(Class, LDTemplateObject)                    \
  LBStatus* LDTemplateObjectVisitor::visit##Class(Class*) {        \
    return getStatus();                                            \
  }                                                                \
  LBStatus* LDTemplateObjectVisitor::visitStart##Class(Class*) {   \
    return getStatus();                                            \
  }                                                                \
  LBStatus* Class::acceptStart(LDTemplateObjectVisitor* visitor) { \
    return visitor->visitStart##Class(this);                       \
  }                                                                \
  LBStatus* Class::acceptEnd(LDTemplateObjectVisitor* visitor) {   \
    return visitor->visit##Class(this);                            \
  }                                                                \
  static_assert(Class::kTextCount == (TextCount));
#include "dovrin/LDTemplateVisitTable.def"
#undef LD_TEMPLATE_CLASS
