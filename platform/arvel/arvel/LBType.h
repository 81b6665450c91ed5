#pragma once
#include "arvel/LBObject.h"

// Type objects are values: clone gives an object of the same class with the same ids.
//
// A type object holds its ids in numbered slots, read with getTypeId(slot) and set with
// setTypeId(slot, id, status). Slot 1 holds the id that file formats carry: a colour number, a width
// letter ('L' thin, 'M' thick), a justification letter ('L', 'C' 67, 'R' 82) or a rotation in
// degrees. Slot 0 holds an id of the type's own numbering, where a type has one.
class ARVEL_API LBType : public LBObject {
 public:
  static constexpr int kSlots = 2;

  LBType() = default;
  ~LBType() override;

  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;

  // 0 for a slot outside the range.
  virtual int getTypeId(int slot) const;
  virtual LBStatus* setTypeId(int slot, int id, LBStatus* status);

 private:
  int ids_[kSlots] = {0, 0};
};

class ARVEL_API LBColor : public LBType {
 public:
  LBColor() = default;
  explicit LBColor(int colorId) { setTypeId(1, colorId, nullptr); }
  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;
};

class ARVEL_API LBLineWidth : public LBType {
 public:
  LBLineWidth() = default;
  explicit LBLineWidth(char widthLetter) { setTypeId(1, widthLetter, nullptr); }
  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;
};

class ARVEL_API LBJustification : public LBType {
 public:
  LBJustification() = default;
  explicit LBJustification(char letter) { setTypeId(1, letter, nullptr); }
  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;
};

// A rotation; LBRotation(1, n) is n quarter turns, read back in degrees from slot 1 (saturating
// at the integer range for absurd counts).
class ARVEL_API LBRotation : public LBType {
 public:
  LBRotation() = default;
  LBRotation(int slot, int quarterTurns);
  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;
};

// A line style number.
class ARVEL_API LBLineStyle : public LBObject {
 public:
  explicit LBLineStyle(int style = 0) : style_(style) {}
  ~LBLineStyle() override;
  LB_DECLARE_CLASS_NAME();
  LBObject* clone() const override;

  int getStyle() const { return style_; }
  void setLineStyle(int style) { style_ = style; }

 private:
  int style_;
};
