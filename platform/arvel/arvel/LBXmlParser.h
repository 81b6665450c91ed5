#pragma once
#include <cstdint>
#include <memory>

#include "arvel/LBParser.h"
#include "arvel/LBString.h"

class CMemFile;

// Reads one XML document and reports its elements to the hooks below, in document order: an
// element's start with its text, then its attributes, then its children, then its end.
//
// What is reported:
// - Names come as the document spells them (prefixes included; no namespace processing), texts and
//   attribute values in UTF-8 with entity and character references replaced, whatever the
//   document's own encoding (UTF-8, UTF-16 with or without a byte-order mark, ISO-8859-1, ASCII).
// - An element's text is its character data before its first child element (CDATA sections
//   included), with the white space at both ends removed; an element whose text is only white
//   space has an empty text. Character data after the first child element (mixed content) is not
//   reported. Line ends inside a text are line feeds, as XML reads them.
// - The start is reported once that text is known: when the first child starts, or when the
//   element ends, so that the order of the hooks stays the document order.
//
// Errors: the first error in the document stops the parse. Everything reported before it stays
// reported; an element whose start had not been reported yet is not reported. getError, with its
// line and column (both from 1), says what and where. An input that cannot be opened is reported by
// getReadFailure, and nothing is reported to the hooks; a file is read block by block, so a read
// that fails part-way is reported there too, after what was read before it.
//
// Hardening: nothing in a document makes the parser open a file or an address. External DTDs and
// external entities are never loaded (setEntityResolverLocation is told of them, and a reference
// to an external entity reads as nothing); internal entities are expanded within libexpat's
// amplification limits; a document that declares more than kMaxEntityDeclarations entities is an
// error, which bounds how deeply entities can refer to one another. Elements may nest to any
// depth. A path must name a regular file: devices, folders and pipes are refused unread.
class ARVEL_API LBXmlParser : public LBParser {
 public:
  static constexpr int kMaxEntityDeclarations = 1000;

  explicit LBXmlParser(LBString* path);
  // Reads the memory file's bytes when parse runs; the file is not owned and must outlive parse.
  explicit LBXmlParser(CMemFile* file);
  LBXmlParser(const LBXmlParser&) = delete;
  LBXmlParser& operator=(const LBXmlParser&) = delete;
  ~LBXmlParser() override;

  LB_DECLARE_CLASS_NAME();

  // Reads the whole document; init clears what an earlier parse left.
  LBStatus* init(LBStatus* status) override;
  LBStatus* read(LBStatus* status) override;

  // Empty when the input could be read; otherwise why not.
  const LBString& getReadFailure() const { return readFailure_; }
  // Empty when the document was well-formed XML; otherwise the first error.
  const LBString& getError() const { return error_; }
  int getErrorLine() const { return errorLine_; }
  int getErrorColumn() const { return errorColumn_; }
  // The line of the event being reported, from 1; valid inside the hooks.
  int getCurrentLine() const;

 protected:
  // The hooks; the base does nothing. The strings belong to the parser and live for the call.
  virtual void processElementStart(LBString* name, LBString* text);
  virtual void processAttribute(LBString* name, LBString* value);
  virtual void processElementEnd(LBString* name);
  // Told of each external DTD and external entity the document names, with its public id and its
  // system id as written (an empty text when absent). Nothing is ever loaded, whatever the hook does.
  virtual void setEntityResolverLocation(LBString* publicId, LBString* systemId);

 private:
  struct Session;
  friend struct Session;

  LBString path_;
  CMemFile* memFile_ = nullptr;
  LBString readFailure_;
  LBString error_;
  int errorLine_ = 0;
  int errorColumn_ = 0;
  Session* session_ = nullptr;  // while read runs
};
