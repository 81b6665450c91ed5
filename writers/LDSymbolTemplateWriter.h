#pragma once
#include <memory>
#include <vector>

#include "QuillmarkExport.h"
#include "arvel/LBCollections.h"
#include "dovrin/LDTemplateObjectVisitor.h"
#include "pellox/LDXmlDtdSymbolTemplateText.h"

// Writes one symbol template of the data model as symbol-template XML text, one entry per element
// line. The host lets the template accept the writer and then reads the lines from
// getSymbolStrList; joined with line feeds they form one well-formed document.
//
// Values are written as they stand inside CDATA sections. Only what such a section cannot carry
// is mended: "]]>" and a carriage return are written so that a parser reads them back unchanged,
// characters that XML cannot hold at all (control characters other than tab, line feed and
// carriage return, bytes that are not UTF-8) become U+FFFD, and a value ends at a NUL byte.
class QUILLMARK_API LDSymbolTemplateWriter : public LDTemplateObjectVisitor {
 public:
  // `list` goes to the visitor base only; the writer keeps its lines in a list of its own.
  LDSymbolTemplateWriter(LBStatus* status, LBListString* list);
  // Two writers must never share (and both delete) one output list.
  LDSymbolTemplateWriter(const LDSymbolTemplateWriter&) = delete;
  LDSymbolTemplateWriter& operator=(const LDSymbolTemplateWriter&) = delete;
  ~LDSymbolTemplateWriter() override;

  LB_DECLARE_CLASS_NAME();

  // The lines written so far; they stay the writer's and die with it.
  LBListString* getSymbolStrList() const { return symbolStrList.get(); }

  LBStatus* visitLDSymbolTemplate(LDSymbolTemplate* object) override;
  LBStatus* visitLDSymbolGraphicTemplate(LDSymbolGraphicTemplate* object) override;
  LBStatus* visitLDSymbolPropertyTemplate(LDSymbolPropertyTemplate* object) override;
  LBStatus* visitLDSymbolPropertyTemplateData(LDSymbolPropertyTemplateData* object) override;
  LBStatus* visitLDSymbolPinTemplate(LDSymbolPinTemplate* object) override;
  LBStatus* visitLDSymbolPinPropertyTemplate(LDSymbolPinPropertyTemplate* object) override;
  LBStatus* visitLDSymbolPinPropertyTemplateData(LDSymbolPinPropertyTemplateData* object) override;
  LBStatus* visitLDSymbolPinTypeMapping(LDSymbolPinTypeMapping* object) override;
  LBStatus* visitStartLDSymbolTemplate(LDSymbolTemplate* object) override;
  LBStatus* visitStartLDSymbolGraphicTemplate(LDSymbolGraphicTemplate* object) override;
  // Trims the two attributes in place before writing them.
  LBStatus* visitStartLDSymbolPropertyTemplate(LDSymbolPropertyTemplate* object) override;
  LBStatus* visitStartLDSymbolPropertyTemplateData(LDSymbolPropertyTemplateData* object) override;
  LBStatus* visitStartLDSymbolPinTemplate(LDSymbolPinTemplate* object) override;
  // Writes the start line, then both lists.
  LBStatus* visitStartLDSymbolPinPropertyTemplate(LDSymbolPinPropertyTemplate* object) override;
  LBStatus* visitStartLDSymbolPinPropertyTemplateData(LDSymbolPinPropertyTemplateData* object) override;
  LBStatus* visitStartLDSymbolPinTypeMapping(LDSymbolPinTypeMapping* object) override;

  // A bracketed list: its start line, the line of every element (each template object of the list
  // accepts the writer; other entries are passed over), its end line. A null list gives only the
  // brackets. An element's children may hold pin property templates, whose lists are written in
  // their place: however deep such lists nest, they are written without recursion.
  LBStatus* writePinPropertyList(LBListOb* list);
  LBStatus* writePinTypeMapping(LBListOb* list);

 private:
  // One step of writing lists: a line, or a template object to enter (its start visit, its lists,
  // its children) or to leave.
  struct ListStep {
    LDTemplateObject* object;
    const char* line;
    bool leave;
  };
  // The steps of one list, in the order they are written.
  void addListSteps(std::vector<ListStep>& steps, LBListOb* list, const char* start, const char* end);
  // Writes the steps, or, while lists are being written, puts them next on the steps left to write.
  void writeSteps(const std::vector<ListStep>& steps);
  // A new, empty entry appended to the output; it becomes currentLine.
  LBString& newEntry();

  std::vector<ListStep>* pendingSteps = nullptr;  // the steps left while lists are being written

  LBString* currentLine = nullptr;  // the last entry; owned by symbolStrList
  std::unique_ptr<LBListString> symbolStrList;
  LDXmlDtdSymbolTemplateText templateText;
};
