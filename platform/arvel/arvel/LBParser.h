#pragma once
#include "arvel/LBFolder.h"
#include "arvel/LBObject.h"

class LBString;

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

  // A file the host opened itself (beneath an LBFolder, say), read in place of the path the reader
  // was made with; each parse reads it from its start (standard input: on from where it is).
  void setInputFile(LBInputFile file) {
    inputFile_ = std::move(file);
    inputFileSet_ = true;
  }

 protected:
  // The file a parse reads: the one set, or else `path` opened as a file the host names (links
  // followed, only a regular file, see LBInputFile::openNamed).
  LBInputFile openInput(const LBString& path) const;

 private:
  LBInputFile inputFile_;
  bool inputFileSet_ = false;
};
