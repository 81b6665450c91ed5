/*
 * A parser skeleton whose parse() runs init, read and close in that order whatever each returns,
 * every default step just handing the status back, while openInput prefers an input file already
 * set over the path.
 */
#include "arvel/LBParser.h"

#include "arvel/LBString.h"

LBParser::~LBParser() = default;

LB_DEFINE_CLASS_NAME(LBParser, LBObject)

LBStatus* LBParser::init(LBStatus* status) {
  return status;
}
LBStatus* LBParser::read(LBStatus* status) {
  return status;
}
LBStatus* LBParser::close(LBStatus* status) {
  return status;
}

LBStatus* LBParser::parse(LBStatus* status) {
  init(status);
  read(status);
  close(status);
  return status;
}

LBStatus* LBParser::processObject(LBObject*, LBStatus* status) {
  return status;
}

LBInputFile LBParser::openInput(const LBString& path) const {
  if (inputFileSet_) return inputFile_;
  return LBInputFile::openNamed(path.getBuffer());
}
