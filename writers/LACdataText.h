#pragma once
#include <string>

// A text as the content of a CDATA section can hold it, for the XML writers. Texts that are already
// fit (the usual case) are passed through without a copy.
namespace quillmark {

class CdataText {
 public:
  // `text` must outlive this object.
  explicit CdataText(const char* text);
  const char* get() const { return repaired_ ? text_.c_str() : original_; }

 private:
  const char* original_;
  bool repaired_ = false;
  std::string text_;
};

// The repaired form of a text: "]]>" is split across two sections ("]]]]><![CDATA[>"), which gives
// the same characters back; a byte that does not begin a well-formed UTF-8 character, and a
// character that XML 1.0 does not allow (controls other than tab, line feed and carriage return,
// U+FFFE and U+FFFF), becomes one U+FFFD (see LAXmlCharacter.h). The bool says whether anything
// had to change.
bool repairCdata(const char* text, std::string& out);

}  // namespace quillmark
