#pragma once
#include <string>

#include "LACssRecords.h"
#include "QuillmarkExport.h"
#include "arvel/LPMatrixParser.h"

class CMemFile;

// Reads a symbol in the CSS row format and hands every row to the host as its record. The host
// derives from this class, implements the callbacks and calls parse; afterwards hasErrors tells
// whether anything was wrong and errorLines lists the lines on which a mandatory value was missing.
//
// Row formats (tokens after the row letter; see the column tables in LACssParser.cpp):
//   L x1 y1 x2 y2 [style] [colour]    thin line          M ...       thick line
//   A cx cy r start end [colour]      arc
//   T x y rot p4 size p6 p7 just p9 length colour, then the text line     text or image
//   C x y name nx ny bubbleable [bubbled bx1 by1 bx2 by2] filled size rot just    pin
//   P name value x y rot p6 size p8 p9 [just] p11 nv vv p14 [colour]      body property
//   X ...                                                                 pin property
//   B, then lines of comma-separated names, then END                     bubble group
//     (a group without END ends before the first line that is a row and does not start with "(")
//
// Records live only for the duration of their callback: a host that keeps data copies it.
class QUILLMARK_API LACssParser : public LPMatrixParser {
 public:
  explicit LACssParser(LBString* path);
  explicit LACssParser(CMemFile* file);
  LACssParser(const LACssParser& other);
  LACssParser& operator=(const LACssParser& other);
  ~LACssParser() override;

  LB_DECLARE_CLASS_NAME();

  LBStatus* processObject(LBObject* row, LBStatus* status) override;
  void loadMapTable() override;

  // The record callbacks, one per kind of record. Each receives a record that the reader deletes
  // when the callback returns.
  virtual void onArc(LACssArc* arc) = 0;
  virtual void onBodyProp(LACssBodyProp* property) = 0;
  virtual void onBubbleGroup(LACssBubbleGroup* group) = 0;
  virtual void onConnection(LACssConnection* connection) = 0;
  virtual void onPinProp(LACssPinProp* property) = 0;
  virtual void onText(LACssText* text) = 0;
  virtual void onThickLine(LACssThickLine* line) = 0;
  virtual void onThinLine(LACssThinLine* line) = 0;
  virtual void onImage(LACssImage* image) = 0;
  // Never called by the reader; kept for later row kinds.
  virtual void onReserved1(LBObject* record) = 0;
  virtual void onReserved2(LBObject* record) = 0;
  virtual void onReserved3(LBObject* record) = 0;
  virtual void onReserved4(LBObject* record) = 0;
  virtual void onReserved5(LBObject* record) = 0;

  // Set by every error the reader notices or is told of; never reset by the reader.
  bool hasErrors;

 protected:
  // Trims the line and names its row type: "L ", "M ", "A ", "T ", "C ", "P ", "X " by the line's
  // first two characters (any letter case), "B " for a line that is the letter B alone. Any other
  // line sets hasErrors and leaves the name empty.
  LBString* getObjectName(LBString* line, LBString* name) override;
  // The same for a line where it lies, without a copy: the rows of a reader whose class keeps the
  // getObjectName above are named here. A subclass that overrides getObjectName hears of every line.
  bool nameRowInPlace(std::string_view& line, std::string_view& name) override;
  // Sets hasErrors; the row is not delivered.
  bool onErrorParsingRow() override;
  // The member lines of a bubble group are bracketed lists: a line that does not start with "("
  // and is a row of a known type ends a group whose END is missing.
  bool endsOpenRow(const LBString& line) override;
  // Records the current line in errorLines, once.
  void handleMandatoryMissing(LBStatus* status);
  // Told, before the row's callback, that a number of the current row lies beyond the 32-bit range
  // and was delivered as the nearest limit. Not an error; the base does nothing.
  virtual void onNumberSaturated();
  // While onNumberSaturated runs: the columns whose numbers saturated, named as reports name them
  // ("x (column 1), rotation (column 14)"); empty otherwise.
  const std::string& getSaturatedColumns() const { return saturatedColumns_; }

 private:
  void readThinLine(const LPMatrixRow& row);
  void readThickLine(const LPMatrixRow& row);
  void readArc(const LPMatrixRow& row);
  void readText(const LPMatrixRow& row);
  void readConnection(const LPMatrixRow& row);
  void readBodyProp(const LPMatrixRow& row);
  void readPinProp(const LPMatrixRow& row);
  void readBubbleGroup(const LPMatrixRow& row);
  struct Reports;
  Reports reports();

  // The numbers already in errorLines, so that a report looks them up in constant time. Rebuilt
  // from errorLines whenever someone else has changed it.
  struct ReportedLines;
  ReportedLines& reportedLines();
  ReportedLines* reported_ = nullptr;
  // Whether the object's class keeps getObjectName as this class defines it: 0 not yet known, 1
  // yes, 2 no (a subclass overrides it).
  void noteOwnNaming();
  mutable unsigned char ownNaming_ = 0;
  // Where the records of the rows are made, one at a time.
  struct RecordMemory;
  RecordMemory& recordMemory();
  RecordMemory* records_ = nullptr;
  std::string saturatedColumns_;
};
