#pragma once
#include "dovrin/LDPort.h"
#include "dovrin/LDProperty.h"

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

// A schematic symbol: graphics, ports and properties are its children, in the order added.
class DOVRIN_API LDSymbol : public LDDbObject {
 public:
  explicit LDSymbol(const char* name);
  ~LDSymbol() override;

  LB_DECLARE_CLASS_NAME();
  LD_DECLARE_VISITS();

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

 private:
  LDSymbolBody body_;
  bool hasFixedSize_ = false;
  int fixedSize_ = 0;
};
