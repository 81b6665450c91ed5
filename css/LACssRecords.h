#pragma once
// The records of the CSS symbol reader: one class per row type, plain public data that the reader
// fills and hands to the host's callbacks. Members are declared in the order of the row formats'
// tables; the column each one comes from is noted beside it. Members without a stated default
// start at zero.
#include <cstdint>

#include "QuillmarkExport.h"
#include "arvel/LBCollections.h"

// A point in symbol units.
class QUILLMARK_API LACssCoordinate : public LBObject {
 public:
  LACssCoordinate();
  LACssCoordinate(const LACssCoordinate& other) = default;
  LACssCoordinate& operator=(const LACssCoordinate& other) = default;
  ~LACssCoordinate() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t x;
  std::int32_t y;
};

// L row: a thin line; the row letter is the width.
class QUILLMARK_API LACssThinLine : public LBObject {
 public:
  LACssThinLine();
  LACssThinLine(const LACssThinLine& other) = default;
  LACssThinLine& operator=(const LACssThinLine& other) = default;
  ~LACssThinLine() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t color;          // column 6; 0
  LACssCoordinate endPoint;    // columns 3, 4
  std::int32_t lineStyle;      // column 5; -1
  LACssCoordinate startPoint;  // columns 1, 2
  std::int32_t extraValue;     // for the host; 0
};

// M row: a thick line.
class QUILLMARK_API LACssThickLine : public LBObject {
 public:
  LACssThickLine();
  LACssThickLine(const LACssThickLine& other) = default;
  LACssThickLine& operator=(const LACssThickLine& other) = default;
  ~LACssThickLine() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t color;          // column 6; 0
  LACssCoordinate endPoint;    // columns 3, 4
  std::int32_t lineStyle;      // column 5; -1
  LACssCoordinate startPoint;  // columns 1, 2
};

// A row: a circular arc; a full circle runs from 0 to 360 degrees.
class QUILLMARK_API LACssArc : public LBObject {
 public:
  LACssArc();
  LACssArc(const LACssArc& other) = default;
  LACssArc& operator=(const LACssArc& other) = default;
  ~LACssArc() override;
  LB_DECLARE_CLASS_NAME();

  LACssCoordinate center;  // columns 1, 2
  std::int32_t color;      // column 6; 0
  std::int32_t radius;     // column 3
  double startAngle;       // column 4
  double endAngle;         // column 5
};

// T row whose text line does not contain "QVX_IMAGE": a line of text.
class QUILLMARK_API LACssText : public LBObject {
 public:
  LACssText();
  LACssText(const LACssText& other) = default;
  LACssText& operator=(const LACssText& other) = default;
  ~LACssText() override;
  LB_DECLARE_CLASS_NAME();

  double rotation;             // column 3, degrees
  std::int32_t color;          // column 11; 0
  std::int32_t param9;         // column 9
  std::int32_t param7;         // column 7
  std::int32_t justification;  // column 8: 0 left, 1 centre, 2 right
  std::int32_t textLength;     // column 10
  LACssCoordinate location;    // columns 1, 2
  std::int32_t param6;         // column 6
  std::int32_t charHeight;     // column 5 divided by the text size factor
  double param4;               // column 4
  LBString text;               // the text line
};

// T row whose text line contains "QVX_IMAGE": an image. The text line ("$QVX_IMAGE|path|w|h") is
// kept whole in `text`; the columns follow the image-row layout.
class QUILLMARK_API LACssImage : public LBObject {
 public:
  LACssImage();
  LACssImage(const LACssImage& other) = default;
  LACssImage& operator=(const LACssImage& other) = default;
  ~LACssImage() override;
  LB_DECLARE_CLASS_NAME();

  double rotation;             // column 3
  std::int32_t color;          // column 12; 0
  std::int32_t param9;         // column 10
  std::int32_t param7;         // column 8
  std::int32_t justification;  // column 9
  std::int32_t textLength;     // column 11
  LACssCoordinate location;    // columns 1, 2
  std::int32_t param6;         // column 7
  std::int32_t charHeight;     // column 6, truncated
  double param4;               // column 4
  LBString text;               // the text line
  std::int32_t imageValue1;    // imageValue1 to imageValue6: for the host
  std::int32_t imageValue2;
  std::int32_t imageValue3;
  std::int32_t imageValue4;
  std::int32_t imageValue5;
  std::int32_t imageValue6;
};

// C row: a pin connection.
class QUILLMARK_API LACssConnection : public LBObject {
 public:
  LACssConnection();
  // Deep copies: own texts and list (the list's elements are shared, not cloned).
  explicit LACssConnection(LACssConnection* source);
  LACssConnection(const LACssConnection& other);
  // Keeps the target's own objects and replaces their contents.
  LACssConnection& operator=(const LACssConnection& other);
  ~LACssConnection() override;
  LB_DECLARE_CLASS_NAME();

  std::int32_t rotation;            // column 14: quarter turns 0 to 3; 0
  LACssCoordinate bubbleLineStart;  // columns 8, 9; (0, 0)
  LACssCoordinate bubbleLineEnd;    // columns 10, 11; (0, 0)
  bool bubbled;                     // column 7 is "1"; false
  bool bubbleable;                  // column 6 is "1"
  bool filled;                      // column 12 is not "0"; true
  LBString justification;           // column 15; "L"
  LACssCoordinate hotSpot;          // columns 1, 2
  LBString name;                    // column 3, upper-cased
  LACssCoordinate nameLocation;     // columns 4, 5
  std::int32_t height;              // column 13 divided by the text size factor; 41
  // For the host; owned by the record. The list owns only itself, not its elements.
  LBString* extraText1;
  LBListOb* extraList;
  LBString* extraText2;
  std::int32_t extraIndex;  // -1
};

// P row: a property of the symbol body.
class QUILLMARK_API LACssBodyProp : public LBObject {
 public:
  LACssBodyProp();
  LACssBodyProp(const LACssBodyProp& other) = default;
  LACssBodyProp& operator=(const LACssBodyProp& other) = default;
  ~LACssBodyProp() override;
  LB_DECLARE_CLASS_NAME();

  double rotation;             // column 5, degrees
  std::int32_t color;          // column 15; 0
  std::int32_t param11;        // column 11
  std::int32_t param9;         // column 9
  bool nameVisible;            // column 12 is not "0"
  bool param14;                // column 14 is not "0"
  bool valueVisible;           // column 13 is not "0"
  std::int32_t justification;  // column 10: 0 left, 1 centre, 2 right; 0
  LBString name;               // column 1
  std::int32_t param8;         // column 8
  LACssCoordinate location;    // columns 3, 4
  std::int32_t charHeight;     // column 7 divided by the text size factor
  double param6;               // column 6
  LBString value;              // column 2
};

// X row: a property of the pin read last.
class QUILLMARK_API LACssPinProp : public LBObject {
 public:
  LACssPinProp();
  explicit LACssPinProp(LACssPinProp* source);
  LACssPinProp(const LACssPinProp& other) = default;
  LACssPinProp& operator=(const LACssPinProp& other) = default;
  ~LACssPinProp() override;
  LB_DECLARE_CLASS_NAME();

  double rotation;
  std::int32_t color;
  std::int32_t param11;
  std::int32_t param9;
  bool nameVisible;
  bool param14;
  bool valueVisible;
  std::int32_t justification;
  LBString name;
  std::int32_t param8;
  LACssCoordinate location;
  std::int32_t charHeight;
  double param6;
  LBString value;
};

// B row: the names of one bubble group. The members are references to texts that the record does
// not own; as delivered by the reader they are valid only while the callback runs.
class QUILLMARK_API LACssBubbleGroup : public LBObject {
 public:
  LACssBubbleGroup();
  // A second array holding the same element references.
  LACssBubbleGroup(LACssBubbleGroup& other);
  LACssBubbleGroup& operator=(const LACssBubbleGroup& other);
  ~LACssBubbleGroup() override;
  LB_DECLARE_CLASS_NAME();

  LBArrayOb members;
};
