#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "dovrin/LDPort.h"
#include "dovrin/LDProperty.h"

namespace dovrin::detail {
class SymbolStore;
}

// The body of a symbol: its outline.
class DOVRIN_API LDSymbolBody : public LBObject {
 public:
  LB_DECLARE_CLASS_NAME();

  // Copies the outline into the rectangle's corners.
  void getOutlineRect(LDRectangle* rectangle) const;
  void setOutlineRect(int x1, int y1, int x2, int y2);

 private:
  int x1_ = 0, y1_ = 0, x2_ = 0, y2_ = 0;
};

// How a symbol as a whole is shown.
class DOVRIN_API LDDisplayAttrSymbol : public LDDbObject {
 public:
  LDDisplayAttrSymbol() = default;
  ~LDDisplayAttrSymbol() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();
};

// What a graphic, pin or property of a compact symbol holds (see LDSymbol): each is the object that
// its comment names, made from these values. Texts are copied, and end at their first NUL as the
// objects' constructors take them.

// LDLine2D(x1, y1, x2, y2, new LBColor(color), new LBLineStyle(style), new LBLineWidth(width)).
struct LDLineValues {
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int color = 0;
  int style = 0;
  char width = 'L';
};

// LDArc(cx, cy, r1, r2, start, stop, new LBColor(color)), without line style and width.
struct LDArcValues {
  int cx = 0, cy = 0, r1 = 0, r2 = 0;
  double start = 0, stop = 0;
  int color = 0;
};

// LDCommentText(text, x, y, x, y, x, y, degrees, new LBJustification(justification),
// new LBColor(color)): its box is its location; its rotation is `degrees` in slot 1, and its text
// length and character height are set.
struct LDTextValues {
  std::string_view text = {};
  int x = 0, y = 0;
  int degrees = 0;
  char justification = 'L';
  int color = 0;
  int strLength = 0;
  int charHeight = 0;
};

// LDBitmap(x1, y1, x2, y2, path) at its location, turned by its quarter turns, with its image size
// set to width and height.
struct LDBitmapValues {
  std::string_view path = {};
  int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  int locationX = 0, locationY = 0;
  int quarterTurns = 0;
  int width = 0, height = 0;
};

// LDPortReference(name), displayed or not, whose display holds these values; a rotation (in
// degrees, slot 1) and a justification letter only when given. The pin shape is the standard one.
struct LDPinValues {
  std::string_view name = {};
  bool displayed = true;
  int hotSpotX = 0, hotSpotY = 0;
  int nameX = 0, nameY = 0;
  bool bubbleable = false;
  bool bubbled = false;
  int bubbleX1 = 0, bubbleY1 = 0, bubbleX2 = 0, bubbleY2 = 0;
  bool filled = true;
  int height = 41;
  int pinLength = 0;
  std::optional<int> degrees = std::nullopt;
  std::optional<char> justification = std::nullopt;
};

// LDProperty(name, value); when displayed, with an LDDisplayAttrProperty of these values (a
// rotation in degrees in slot 1, a justification letter and a colour only when given).
struct LDPropertyValues {
  std::string_view name = {};
  std::string_view value = {};
  bool displayed = true;
  int x = 0, y = 0;
  std::optional<int> degrees = std::nullopt;
  int charHeight = 0;
  std::optional<char> justification = std::nullopt;
  std::optional<int> color = std::nullopt;
  int visibility = LDPropVisibility::kNameAndValue;
  bool parameter = false;
};

// A schematic symbol: graphics, ports and properties are its children, in the order added.
//
// A symbol can also hold its graphics, pins and properties compactly: what the append operations
// below add is kept as a record of its values in the symbol's own store (records of each kind in a
// layout of their own, in a few large blocks; the texts end to end in one buffer of 1 MiB blocks,
// a short text that repeats kept once; type objects as the ids they hold), and takes a child's
// place as an unmade child (see LBTreeNode). A record costs what its values cost: a line 32 bytes,
// a pin 56 (72 with a bubble line), a property 56, and their texts, beside the 8 bytes of the
// child's place. A symbol's texts hold at most 4 GiB: beyond, an append throws std::bad_alloc, as
// running out of memory does. Objects a host makes and adds are kept as they are, among the records.
//
// The object itself is made from its record the first time the symbol hands it out (getChildAt,
// the child cursor, findChild, getProperty, getPropertyList, or a walk by a visitor that keeps what
// it is shown), from any thread, once; a pin is made with its display, its properties and theirs.
// From then on it is an object like any other: its address stays valid whatever is appended, made,
// inserted or taken out later; removeChild hands it over to the taker, who owns it and may keep it
// after the symbol is deleted (a made object holds copies of its texts and refers to nothing of the
// store); setters and addChild on it work as on any object. Counting children and isChildKindOf
// make nothing. Deleting the symbol frees its store at once, in a few blocks, and the made objects
// still among its children.
//
// The property list holds the appended properties in their order among the others, as if each
// had been added with addProperty: getProperty finds the first one of a name and makes only that
// one; getPropertyList makes every appended property of the symbol first, and the properties
// appended after that are made at once.
//
// A walk by a visitor that uses objects only during its visits (the writers) makes nothing for
// good: each unmade object is shown to it as a view, a new object made from the record for its
// visit (a pin with its display and properties, for the pin's visit) and deleted once the walk
// has left it. A walk thus holds the views of one record at a time (a pin's being the most, its
// port, display and properties) and keeps nothing; what it visits, and so every writer's output,
// is what the objects themselves would give.
class DOVRIN_API LDSymbol : public LDDbObject {
 public:
  explicit LDSymbol(const char* name);
  ~LDSymbol() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

  // Compact building: each appends one unmade child (see above). The handle a pin's append gives
  // names the pin for the pin properties appended to it later, which follow its properties before
  // them; once the pin has been made, they are made at once and added to its port, and once its
  // port has been taken out of the symbol, they are dropped (0, and a handle of another symbol,
  // name no pin). Appending, like addChild, is not to be done while another thread looks at the
  // symbol.
  using PinHandle = std::uint64_t;
  void appendLine(const LDLineValues& line);
  void appendArc(const LDArcValues& arc);
  void appendText(const LDTextValues& text);
  void appendBitmap(const LDBitmapValues& bitmap);
  PinHandle appendPin(const LDPinValues& pin);
  void appendProperty(const LDPropertyValues& property);
  void appendPinProperty(PinHandle pin, const LDPropertyValues& property);

  // Taking out a made object also drops what the store recorded of it.
  bool removeChild(LBTreeNode* node) override;

  LDSymbolBody* getSymbolBody() { return &body_; }
  const LDSymbolBody* getSymbolBody() const { return &body_; }
  // A symbol of fixed size keeps that size when it is placed.
  bool hasFixedSize() const { return hasFixedSize_; }
  // The fixed size; `unit` 0 gives symbol units, the only unit kept.
  int getFixedSize(int unit) const;
  void setFixedSize(int size) {
    fixedSize_ = size;
    hasFixedSize_ = true;
  }
  void clearFixedSize() { hasFixedSize_ = false; }

 protected:
  LBTreeNode* makeChild(std::uintptr_t word, bool kept) const override;
  bool isUnmadeChildKindOf(std::uintptr_t word, const char* className) const override;
  bool unmadeChildHasName(std::uintptr_t word, const char* name) const override;
  void completePropertyList() override;
  LDProperty* findProperty(const char* name) const override;

 private:
  dovrin::detail::SymbolStore& store();
  // Appends a record made in the store as an unmade child.
  void appendRecord(const void* record);

  std::unique_ptr<dovrin::detail::SymbolStore> store_;  // made with the first append
  LDSymbolBody body_;
  bool hasFixedSize_ = false;
  int fixedSize_ = 0;
};
