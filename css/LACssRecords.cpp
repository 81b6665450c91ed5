/*
 * Sets the starting values of the row records and defines how they are copied and destroyed. Most
 * records are plain values whose members copy and clean up after themselves. LACssConnection
 * differs because it owns three heap objects: both its copying constructors first build a default
 * record and then go through operator=, which fills the objects already there. A bubble group
 * holds only references to its texts.
 */
#include "LACssRecords.h"

LB_DEFINE_CLASS_NAME(LACssCoordinate, LBObject)
LB_DEFINE_CLASS_NAME(LACssThinLine, LBObject)
LB_DEFINE_CLASS_NAME(LACssThickLine, LBObject)
LB_DEFINE_CLASS_NAME(LACssArc, LBObject)
LB_DEFINE_CLASS_NAME(LACssText, LBObject)
LB_DEFINE_CLASS_NAME(LACssImage, LBObject)
LB_DEFINE_CLASS_NAME(LACssConnection, LBObject)
LB_DEFINE_CLASS_NAME(LACssBodyProp, LBObject)
LB_DEFINE_CLASS_NAME(LACssPinProp, LBObject)
LB_DEFINE_CLASS_NAME(LACssBubbleGroup, LBObject)

// The records without owned objects copy member by member (in the header, so that copies inline).
#define LA_VALUE_RECORD_COPIES(Class) Class::~Class() = default;

LA_VALUE_RECORD_COPIES(LACssCoordinate)
LA_VALUE_RECORD_COPIES(LACssThinLine)
LA_VALUE_RECORD_COPIES(LACssThickLine)
LA_VALUE_RECORD_COPIES(LACssArc)
LA_VALUE_RECORD_COPIES(LACssText)
LA_VALUE_RECORD_COPIES(LACssImage)
LA_VALUE_RECORD_COPIES(LACssBodyProp)
LA_VALUE_RECORD_COPIES(LACssPinProp)

LACssCoordinate::LACssCoordinate() : x(0), y(0) {}

// Style -1 counts as style 0: lineOf in the symbol builder turns it into 0, so a line left at its
// default is appended with style 0.
LACssThinLine::LACssThinLine() : color(0), lineStyle(-1), extraValue(0) {}

LACssThickLine::LACssThickLine() : color(0), lineStyle(-1) {}

// Equal angles are not a full circle, which needs 0 and 360.
LACssArc::LACssArc() : color(0), radius(0), startAngle(0.0), endAngle(0.0) {}

LACssText::LACssText()
    : rotation(0.0),
      color(0),
      param9(0),
      param7(0),
      justification(0),
      textLength(0),
      param6(0),
      charHeight(0),
      param4(0.0) {}

// In an image row the builder reads justification and param9 as the bitmap's y1 and y2, so the
// zeros here are coordinates.
LACssImage::LACssImage()
    : rotation(0.0),
      color(0),
      param9(0),
      param7(0),
      justification(0),
      textLength(0),
      param6(0),
      charHeight(0),
      param4(0.0),
      imageValue1(0),
      imageValue2(0),
      imageValue3(0),
      imageValue4(0),
      imageValue5(0),
      imageValue6(0) {}

LACssBodyProp::LACssBodyProp()
    : rotation(0.0),
      color(0),
      param11(0),
      param9(0),
      nameVisible(false),
      param14(false),
      valueVisible(false),
      justification(0),
      param8(0),
      charHeight(0),
      param6(0.0) {}

LACssPinProp::LACssPinProp()
    : rotation(0.0),
      color(0),
      param11(0),
      param9(0),
      nameVisible(false),
      param14(false),
      valueVisible(false),
      justification(0),
      param8(0),
      charHeight(0),
      param6(0.0) {}

// A null source gives a default record.
LACssPinProp::LACssPinProp(LACssPinProp* source) : LACssPinProp() {
  if (source != nullptr) *this = *source;
}

LACssConnection::LACssConnection()
    : rotation(0),
      bubbled(false),
      bubbleable(false),
      filled(true),
      justification("L"),
      height(41),
      extraText1(new LBString()),
      extraList(new LBListOb(false, false, false)),
      extraText2(new LBString()),
      extraIndex(-1) {}

LACssConnection::LACssConnection(LACssConnection* source) : LACssConnection() {
  if (source == nullptr) return;
  *this = *source;
  // "%s" stops at a NUL byte, so this copy may hold shorter extra texts than the reference copy
  // does.
  extraText1->format("%s", source->extraText1->getBuffer());
  extraText2->format("%s", source->extraText2->getBuffer());
}

LACssConnection::LACssConnection(const LACssConnection& other) : LACssConnection() {
  *this = other;
}

// Copying the three pointers instead would make two records delete the same objects.
LACssConnection& LACssConnection::operator=(const LACssConnection& other) {
  // Without this check, self-assignment would clear the list before the loop reads it.
  if (this == &other) return *this;
  LBObject::operator=(other);
  rotation = other.rotation;
  bubbleLineStart = other.bubbleLineStart;
  bubbleLineEnd = other.bubbleLineEnd;
  bubbled = other.bubbled;
  bubbleable = other.bubbleable;
  filled = other.filled;
  justification = other.justification;
  hotSpot = other.hotSpot;
  name = other.name;
  nameLocation = other.nameLocation;
  height = other.height;
  *extraText1 = *other.extraText1;
  *extraText2 = *other.extraText2;
  extraList->clearReferences();
  // Both lists now point to the same elements, which must outlive both records.
  for (int i = 0; i < other.extraList->getSize(); ++i) extraList->add(other.extraList->getAt(i));
  extraIndex = other.extraIndex;
  return *this;
}

// The pointers are public: an object put in place of one must come from new, as it is deleted
// here.
LACssConnection::~LACssConnection() {
  delete extraText1;
  delete extraText2;
  delete extraList;  // the list's elements are references, not owned
}

LACssBubbleGroup::LACssBubbleGroup() : members(false, false, false) {}

// The parameter is not const, so a const or temporary group cannot be copied this way.
LACssBubbleGroup::LACssBubbleGroup(LACssBubbleGroup& other)
    : LBObject(other), members(other.members, false) {}

LACssBubbleGroup& LACssBubbleGroup::operator=(const LACssBubbleGroup& other) {
  LBObject::operator=(other);
  members = other.members;
  return *this;
}

LACssBubbleGroup::~LACssBubbleGroup() = default;
