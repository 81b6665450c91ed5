#pragma once
// Reading CSS text in tests: a host that lists every record as text, and a runner that reads the
// same bytes from memory and from a file, with LF and with CRLF line ends.
#include <string>
#include <vector>

#include "LACssParser.h"
#include "LACssRecordText.h"
#include "TempDir.h"
#include "mfc/CMemFile.h"

class RecordingHost : public LACssRecordLister {
 public:
  using LACssRecordLister::LACssRecordLister;

  // "<line> <letter> <members>" per record, in order.
  std::vector<std::string> records;
  // "<line> <kind>" per row error the row reader reported.
  std::vector<std::string> rowErrors;

  void onRecord(char letter, const std::string& members) override {
    records.push_back(std::to_string(lineNumber) + " " + letter + " " + members);
  }

  using LACssParser::handleMandatoryMissing;

 protected:
  bool onErrorParsingRow() override {
    static const char* const kKinds[] = {"none",         "unknown-type", "too-many",
                                         "no-text-line", "no-end",       "unreadable"};
    rowErrors.push_back(std::to_string(lineNumber) + " " + kKinds[static_cast<int>(getRowError())]);
    return LACssRecordLister::onErrorParsingRow();
  }
};

// What a read gave, for comparing reads.
struct CssResult {
  std::vector<std::string> records;
  std::vector<std::string> rowErrors;
  bool hasErrors = false;
  std::string errorLines;

  bool operator==(const CssResult&) const = default;
};

inline CssResult resultOf(const RecordingHost& host) {
  return {host.records, host.rowErrors, host.hasErrors, host.errorLines.str()};
}

inline CssResult readCssFromMemory(const std::string& text) {
  CMemFile file(text);
  RecordingHost host(&file);
  LBStatus status;
  host.parse(&status);
  return resultOf(host);
}

inline CssResult readCssFromFile(const std::string& text) {
  TempDir dir;
  LBString path(dir.write("symbol.css", text).string().c_str());
  RecordingHost host(&path);
  LBStatus status;
  host.parse(&status);
  return resultOf(host);
}

inline std::string withCrLf(const std::string& text) {
  std::string converted;
  for (char c : text) {
    if (c == '\n') converted += '\r';
    converted += c;
  }
  return converted;
}

// Every way of reading the text: memory and file, LF and CRLF.
struct CssInput {
  const char* name;
  CssResult (*read)(const std::string&);
  bool crlf;
};

inline const CssInput kCssInputs[] = {
    {"memory, LF", readCssFromMemory, false},
    {"memory, CRLF", readCssFromMemory, true},
    {"file, LF", readCssFromFile, false},
    {"file, CRLF", readCssFromFile, true},
};

inline CssResult readCss(const CssInput& input, const std::string& text) {
  return input.read(input.crlf ? withCrLf(text) : text);
}
