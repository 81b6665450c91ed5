#pragma once
// One-line descriptions of the reader's records, member by member, and a reader that lists them,
// for listings and tests. Texts are double-quoted with C escapes for quotes, backslashes and control
// bytes; reals are written in their shortest exact form.
#include <string>
#include <string_view>

#include "LACssDiagnostics.h"
#include "LACssParser.h"
#include "LACssRecords.h"
#include "QuillmarkExport.h"

QUILLMARK_API std::string LACssRecordText(const LACssThinLine& line);
QUILLMARK_API std::string LACssRecordText(const LACssThickLine& line);
QUILLMARK_API std::string LACssRecordText(const LACssArc& arc);
QUILLMARK_API std::string LACssRecordText(const LACssText& text);
QUILLMARK_API std::string LACssRecordText(const LACssImage& image);
QUILLMARK_API std::string LACssRecordText(const LACssConnection& connection);
QUILLMARK_API std::string LACssRecordText(const LACssBodyProp& property);
QUILLMARK_API std::string LACssRecordText(const LACssPinProp& property);
QUILLMARK_API std::string LACssRecordText(const LACssBubbleGroup& group);

// A text in double quotes with C escapes.
QUILLMARK_API std::string LACssQuoted(std::string_view text);

// A reader that hands every record on as its row letter and its text, and notes every problem it
// meets in `diagnostics` (the lines of errorLines are added by diagnostics.finish).
class QUILLMARK_API LACssRecordLister : public LACssParser {
 public:
  using LACssParser::LACssParser;
  ~LACssRecordLister() override;

  // One record, as "<letter>" and LACssRecordText of it; lineNumber is the row's line.
  virtual void onRecord(char letter, const std::string& members) = 0;

  void onArc(LACssArc* arc) override;
  void onBodyProp(LACssBodyProp* property) override;
  void onBubbleGroup(LACssBubbleGroup* group) override;
  void onConnection(LACssConnection* connection) override;
  void onPinProp(LACssPinProp* property) override;
  void onText(LACssText* text) override;
  void onThickLine(LACssThickLine* line) override;
  void onThinLine(LACssThinLine* line) override;
  void onImage(LACssImage* image) override;
  void onReserved1(LBObject* record) override;
  void onReserved2(LBObject* record) override;
  void onReserved3(LBObject* record) override;
  void onReserved4(LBObject* record) override;
  void onReserved5(LBObject* record) override;

  LACssDiagnostics diagnostics;

 protected:
  LBString* getObjectName(LBString* line, LBString* name) override;
  bool onErrorParsingRow() override;
  // Notes the saturated number in the diagnostics.
  void onNumberSaturated() override;
};
