// The compact form of a symbol (see LDSymbol): appending records, and what the symbol answers for
// children and properties that are still records.
#include <memory>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "LDSymbolStore.h"
#include "dovrin/LDSymbol.h"

using dovrin::detail::ArcRecord;
using dovrin::detail::BitmapRecord;
using dovrin::detail::BubbleLine;
using dovrin::detail::Head;
using dovrin::detail::Kind;
using dovrin::detail::LineRecord;
using dovrin::detail::PinRecord;
using dovrin::detail::PropertyRecord;
using dovrin::detail::SymbolStore;
using dovrin::detail::TextRecord;
namespace flags = dovrin::detail;

// No store is made here. A symbol that never gets a record stays without one, so the methods that
// can run before the first append test store_ first.
LDSymbol::LDSymbol(const char* name) : LDDbObject(name) {}
// The store goes first, in its few blocks; the made children go with the tree.
LDSymbol::~LDSymbol() = default;

SymbolStore& LDSymbol::store() {
  if (!store_) store_ = std::make_unique<SymbolStore>();
  return *store_;
}

// The child slot holds a marked word for the record in place of a node pointer. The order of the
// append calls becomes the child order.
void LDSymbol::appendRecord(const void* record) {
  addUnmadeChild(SymbolStore::wordOf(record));
}

void LDSymbol::appendLine(const LDLineValues& line) {
  // The line width travels in the head's letter field, and makeLine takes it back from there for
  // the LBLineWidth.
  auto* record = store().make<LineRecord>();
  *record = {{Kind::Line, 0, line.width}, line.x1, line.y1, line.x2, line.y2, line.color, line.style};
  appendRecord(record);
}

void LDSymbol::appendArc(const LDArcValues& arc) {
  auto* record = store().make<ArcRecord>();
  *record = {{Kind::Arc}, arc.cx, arc.cy, arc.r1, arc.r2, arc.color, arc.start, arc.stop};
  appendRecord(record);
}

void LDSymbol::appendText(const LDTextValues& text) {
  SymbolStore& own = store();
  // Here the head's letter carries the justification, as it does for pins and properties. The
  // record keeps only a reference to the text.
  auto* record = own.make<TextRecord>();
  *record = {{Kind::Text, 0, text.justification}, text.x, text.y, text.degrees, text.color,
             text.strLength, text.charHeight, own.text(text.text)};
  appendRecord(record);
}

void LDSymbol::appendBitmap(const LDBitmapValues& bitmap) {
  SymbolStore& own = store();
  auto* record = own.make<BitmapRecord>();
  *record = {{Kind::Bitmap},     bitmap.x1,    bitmap.y1,    bitmap.x2,
             bitmap.y2,          bitmap.locationX, bitmap.locationY, bitmap.quarterTurns,
             bitmap.width,       bitmap.height, own.text(bitmap.path)};
  appendRecord(record);
}

namespace {

// Presence is kept apart from the value because an absent value is stored as 0, while a given 0
// degrees must still lead to a rotation object.
std::uint8_t displayFlags(bool displayed, bool degrees, bool justification) {
  return static_cast<std::uint8_t>((displayed ? flags::kDisplayed : 0) | (degrees ? flags::kHasDegrees : 0) |
                                   (justification ? flags::kHasJustification : 0));
}

}  // namespace

LDSymbol::PinHandle LDSymbol::appendPin(const LDPinValues& pin) {
  SymbolStore& own = store();
  // Four zero coordinates count as no bubble line. A nonzero one, say bubbleX2 = 10, reserves room
  // for a BubbleLine directly behind the record.
  const bool bubbleLine = pin.bubbleX1 != 0 || pin.bubbleY1 != 0 || pin.bubbleX2 != 0 || pin.bubbleY2 != 0;
  auto* record = own.make<PinRecord>(bubbleLine ? sizeof(BubbleLine) : 0);
  std::uint8_t pinFlags = displayFlags(pin.displayed, pin.degrees.has_value(), pin.justification.has_value());
  if (pin.bubbleable) pinFlags |= flags::kBubbleable;
  if (pin.bubbled) pinFlags |= flags::kBubbled;
  if (pin.filled) pinFlags |= flags::kFilled;
  // The flag and the extra bytes go together: makeObject reads past the record only when this flag
  // is set.
  if (bubbleLine) pinFlags |= flags::kHasBubbleLine;
  *record = {{Kind::Pin, pinFlags, pin.justification.value_or(0)},
             own.text(pin.name),
             pin.hotSpotX,
             pin.hotSpotY,
             pin.nameX,
             pin.nameY,
             pin.height,
             pin.pinLength,
             pin.degrees.value_or(0),
             nullptr,
             nullptr};
  if (bubbleLine) {
    ::new (record + 1) BubbleLine{pin.bubbleX1, pin.bubbleY1, pin.bubbleX2, pin.bubbleY2};
  }
  appendRecord(record);
  // The caller gets a number rather than an address, so that appendPinProperty can check that the
  // pin belongs to this symbol's store.
  return own.handleOf(record);
}

namespace {

// Fills a record for either kind of owner: a symbol's property becomes a child word, a pin's is
// linked through next, which starts out null.
PropertyRecord* propertyRecord(SymbolStore& store, const LDPropertyValues& property) {
  auto* record = store.make<PropertyRecord>();
  std::uint8_t propertyFlags =
      displayFlags(property.displayed, property.degrees.has_value(), property.justification.has_value());
  if (property.color) propertyFlags |= flags::kHasColor;
  if (property.parameter) propertyFlags |= flags::kParameter;
  *record = {{Kind::Property, propertyFlags, property.justification.value_or(0)},
             store.text(property.name),
             store.text(property.value),
             property.x,
             property.y,
             property.degrees.value_or(0),
             property.charHeight,
             property.color.value_or(0),
             property.visibility,
             nullptr};
  return record;
}

}  // namespace

void LDSymbol::appendProperty(const LDPropertyValues& property) {
  SymbolStore& own = store();
  PropertyRecord* record = propertyRecord(own, property);
  // Once completePropertyList has run, the list is taken as complete, so a later property is made
  // at once and added to it. Left as a record it would be missing from the list and from
  // findProperty, which by then searches only the list.
  if (own.propertiesListed) {
    addProperty(own.makeProperty(*record));  // the symbol owns its properties
    return;
  }
  // The count lets findProperty skip the scan of the children when no property of the symbol was
  // stored as a record. Properties of pins are not counted.
  ++own.symbolProperties;
  appendRecord(record);
}

// Does nothing before the first append or for a handle that pinOf does not accept. If the pin's
// port is already made, the property goes to the port, which no longer reads the record; otherwise
// it goes to the end of the record's chain.
void LDSymbol::appendPinProperty(PinHandle pin, const LDPropertyValues& property) {
  if (!store_) return;
  PinRecord* record = store_->pinOf(pin);
  if (record == nullptr) return;
  PropertyRecord* added = propertyRecord(*store_, property);
  // No other thread looks at the symbol while it is appended to: the pins made so far are read
  // without the lock.
  if (!store_->madePins.empty()) {
    if (auto made = store_->madePins.find(record); made != store_->madePins.end()) {
      made->second->addProperty(store_->makeProperty(*added));  // the port owns its properties
      return;
    }
  }
  // A pin whose port was taken out is no longer among the records that are made: the property goes
  // with the record, unseen.
  (record->last != nullptr ? record->last->next : record->first) = added;
  // Keeping last spares a walk along the chain. After A and then B, first points to A, A's next to
  // B and last to B, so makeObject adds them in the order given.
  record->last = added;
}

// With kept false the object is a passing view and is not noted anywhere. With kept true a pin or
// property is noted, because later appends, searches and removals must find it again.
LBTreeNode* LDSymbol::makeChild(std::uintptr_t word, bool kept) const {
  const Head& record = SymbolStore::recordOf(word);
  LBTreeNode* made = store_->makeObject(record);
  if (kept && (record.kind == Kind::Pin || record.kind == Kind::Property)) {
    // The method is const yet changes these tables, so the mutex guards them against readers on
    // other threads.
    const std::lock_guard<std::mutex> lock(store_->mutex);
    if (record.kind == Kind::Property) {
      store_->listedMade.insert(made);
    } else {
      const auto* pin = reinterpret_cast<const PinRecord*>(&record);
      store_->madePins.emplace(pin, static_cast<LDPort*>(made));
      // Both directions are needed: appendPinProperty looks up a port by its record, removeChild a
      // record by its port.
      store_->pinOfPort.emplace(made, pin);
    }
  }
  return made;
}

// Answers from the record's kind without making the object. Each case must name the class that
// makeObject builds for that kind, or the answer would change once the child is made.
bool LDSymbol::isUnmadeChildKindOf(std::uintptr_t word, const char* className) const {
  switch (SymbolStore::recordOf(word).kind) {
    case Kind::Line:
      return LDLine2D::isClassKindOf(className);
    case Kind::Arc:
      return LDArc::isClassKindOf(className);
    case Kind::Text:
      return LDCommentText::isClassKindOf(className);
    case Kind::Bitmap:
      return LDBitmap::isClassKindOf(className);
    case Kind::Pin:
      return LDPortReference::isClassKindOf(className);
    case Kind::Property:
      return LDProperty::isClassKindOf(className);
  }
  return false;
}

bool LDSymbol::unmadeChildHasName(std::uintptr_t word, const char* name) const {
  // A null name is taken as the empty one.
  const std::string_view wanted = name != nullptr ? name : "";
  const Head& record = SymbolStore::recordOf(word);
  switch (record.kind) {
    case Kind::Pin:
      return store_->view(reinterpret_cast<const PinRecord&>(record).name) == wanted;
    case Kind::Property:
      return store_->view(reinterpret_cast<const PropertyRecord&>(record).name) == wanted;
    default:
      return wanted.empty();  // graphics have no name
  }
}

bool LDSymbol::removeChild(LBTreeNode* node) {
  if (!LDDbObject::removeChild(node)) return false;
  if (store_) {
    // The node may be deleted after it leaves the tree, and a stale entry in madePins would send
    // appendPinProperty to a dead port.
    const std::lock_guard<std::mutex> lock(store_->mutex);
    store_->listedMade.erase(node);
    if (auto pin = store_->pinOfPort.find(node); pin != store_->pinOfPort.end()) {
      store_->madePins.erase(pin->second);
      store_->pinOfPort.erase(pin);
    }
  }
  return true;
}

namespace {

bool isPropertyWord(std::uintptr_t word) {
  // The test for an unmade word must come first: recordOf on a word that is a node pointer would
  // read the node as a record.
  return LBTreeNode::isUnmadeWord(word) && SymbolStore::recordOf(word).kind == Kind::Property;
}

}  // namespace

// The list holds, in child order, the properties added with addProperty (already in it) and every
// property made from a record or still a record.
void LDSymbol::completePropertyList() {
  if (!store_ || store_->propertiesListed) return;
  std::unordered_set<const LBObject*> listed;
  {
    // The lock covers only this copy. makeChild takes the same mutex, which is not recursive, so
    // the getChildAt calls below must run without it.
    const std::lock_guard<std::mutex> lock(store_->mutex);
    listed.insert(store_->listedMade.begin(), store_->listedMade.end());
  }
  LBListOb& list = listedProperties();
  for (int i = 0; i < list.getSize(); ++i) listed.insert(list.getAt(i));
  std::vector<LBObject*> inOrder;
  for (int i = 0; i < getChildCount(); ++i) {
    const std::uintptr_t word = peekChild(i);
    if (isPropertyWord(word)) {
      inOrder.push_back(getChildAt(i));
    } else if (!isUnmadeWord(word) && listed.count(reinterpret_cast<LBTreeNode*>(word)) != 0) {
      // Made children enter only if they are already known as listed properties; one put in with
      // plain addChild stays out.
      inOrder.push_back(reinterpret_cast<LBTreeNode*>(word));
    }
  }
  // The list is rebuilt because an added property can stand between two records. For the children
  // record A, added B, record C, the old list holds B and the new one A, B, C.
  list.clearReferences();
  list.reserve(static_cast<int>(inOrder.size()));
  for (LBObject* property : inOrder) list.add(property);
  const std::lock_guard<std::mutex> lock(store_->mutex);
  store_->listedMade.clear();
  store_->propertiesListed = true;
}

// The first property of the name in list order, which is child order: records are read where they
// stand, and only the one found is made.
LDProperty* LDSymbol::findProperty(const char* name) const {
  // The plain list search is enough when the list is complete or no record can hold a property of
  // the symbol.
  if (!store_ || store_->propertiesListed || store_->symbolProperties == 0) return LDDbObject::findProperty(name);
  const std::string_view wanted = name != nullptr ? name : "";
  std::unordered_set<const LBObject*> added;
  if (const LBListOb* list = listedPropertiesIfAny()) {
    for (int i = 0; i < list->getSize(); ++i) added.insert(list->getAt(i));
  }
  int unmadeAt = -1;
  {
    const std::lock_guard<std::mutex> lock(store_->mutex);
    for (int i = 0; i < getChildCount(); ++i) {
      const std::uintptr_t word = peekChild(i);
      if (isUnmadeWord(word)) {
        if (isPropertyWord(word) &&
            store_->view(reinterpret_cast<const PropertyRecord&>(SymbolStore::recordOf(word)).name) == wanted) {
          unmadeAt = i;
          break;
        }
        continue;
      }
      auto* node = reinterpret_cast<LBTreeNode*>(word);
      // The node must be listed or noted by makeChild; the cast to LDProperty relies on this.
      if ((added.count(node) != 0 || store_->listedMade.count(node) != 0) && node->getName() == name) {
        return static_cast<LDProperty*>(node);
      }
    }
  }
  // The child is made only after the lock is released, since makeChild locks the same mutex.
  return unmadeAt >= 0 ? static_cast<LDProperty*>(getChildAt(unmadeAt)) : nullptr;
}
