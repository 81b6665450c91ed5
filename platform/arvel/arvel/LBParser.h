#pragma once
#include "arvel/LBObject.h"

// Root of the readers: parse runs init, read and close in that order and returns the status.
class ARVEL_API LBParser : public LBObject {
 public:
  LBParser() = default;
  LBParser(const LBParser&) = default;
  LBParser& operator=(const LBParser&) = default;
  ~LBParser() override;

  LB_DECLARE_CLASS_NAME();

  virtual LBStatus* init(LBStatus* status);
  virtual LBStatus* read(LBStatus* status);
  virtual LBStatus* close(LBStatus* status);
  virtual LBStatus* parse(LBStatus* status);
  // Receives one unit of what was read; the base does nothing with it.
  virtual LBStatus* processObject(LBObject* object, LBStatus* status);
};
