#pragma once
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LAImageCopier.h"
#include "QuillmarkExport.h"
#include "arvel/LBCollections.h"
#include "dovrin/LDDbObjectVisitor.h"
#include "pellox/LDXmlDtdSymbolText.h"

class LBColor;
class LBJustification;
class LBLineStyle;
class LBLineWidth;
class LBRotation;

// Writes one symbol of the data model as CSM XML text. The host lets the symbol accept the writer
// and then reads the lines from getSymbolStrList: joined with line feeds they are one XML document
// (docs/csm-format.md). Images the symbol shows are copied into "<folder>/images". On the way the
// writer records whether the symbol uses only what CSM supports (getCsmFunctionalityStatus).
//
// Graphics are written only while the write gate is open: from the start of a port that is not
// displayed until that port ends, nothing inside it is written. Every element whose start line is
// written gets its end line, whatever the gate says by then, so the document always nests.
class QUILLMARK_API LACSMSymbolWriter : public LDDbObjectVisitor {
 public:
  // `list` goes to the visitor base only; the writer keeps its lines in a list of its own.
  LACSMSymbolWriter(LBStatus* status, LBListString* list, const char* folder);
  // Two writers must never share (and both delete) one output list.
  LACSMSymbolWriter(const LACSMSymbolWriter&) = delete;
  LACSMSymbolWriter& operator=(const LACSMSymbolWriter&) = delete;
  ~LACSMSymbolWriter() override;

  LB_DECLARE_CLASS_NAME();

  // The lines written so far; they stay the writer's and die with it.
  LBListString* getSymbolStrList() const { return symbolStrList.get(); }
  // True while everything written is supported by CSM; once false it stays false.
  bool getCsmFunctionalityStatus() const { return csmFunctionalityStatus; }
  // What cleared the status first, such as "group" or "custom shape \"sw\""; empty while it holds.
  const LBString& getCsmFunctionalityLoss() const { return csmFunctionalityLoss; }

  // What became of each image the writer copied, in the order written.
  const std::vector<LAImageCopy>& getImageCopies() const { return images_.copies(); }

  // The CSM text of a symbol as a file holds it: every line of a writer followed by a line feed.
  // Images go to "<folder>/images" as the writer copies them; `copies`, when given, receives what
  // became of them, and `loss` what cleared the CSM functionality status ("" when it holds).
  static std::string symbolText(LDSymbol& symbol, const char* folder, std::vector<LAImageCopy>* copies = nullptr,
                                std::string* loss = nullptr);
  static std::string symbolText(LDSymbol& symbol, const LAImageCopier& images,
                                std::vector<LAImageCopy>* copies = nullptr, std::string* loss = nullptr);

  // Images are copied with `images` instead: its output folder, and the folders its sources may
  // come from (see LAImageCopier). Set before the walk.
  void setImageCopier(const LAImageCopier& images);

  LBStatus* visitLDPortBundled(LDPortBundled* port) override;
  LBStatus* visitLDPortReference(LDPortReference* port) override;
  // The writer keeps nothing of what it visits: a compact symbol stays compact while it is written.
  bool usesObjectsOnlyDuringVisits() const override { return true; }
  LBStatus* visitLDSymbol(LDSymbol* symbol) override;
  LBStatus* visitLDArc(LDArc* arc) override;
  LBStatus* visitLDBitmap(LDBitmap* bitmap) override;
  LBStatus* visitLDCommentText(LDCommentText* text) override;
  LBStatus* visitLDDisplayAttrProperty(LDDisplayAttrProperty* display) override;
  LBStatus* visitLDDisplayAttrSymbol(LDDisplayAttrSymbol* display) override;
  LBStatus* visitLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) override;
  LBStatus* visitLDEllipse(LDEllipse* ellipse) override;
  LBStatus* visitLDIEEEShape(LDIEEEShape* shape) override;
  LBStatus* visitLDLine2D(LDLine2D* line) override;
  LBStatus* visitLDPinShape(LDPinShape* shape) override;
  LBStatus* visitLDPoint2D(LDPoint2D* point) override;
  LBStatus* visitLDPolygon(LDPolygon* polygon) override;
  LBStatus* visitLDPolyLine(LDPolyLine* polyline) override;
  LBStatus* visitLDRectangle(LDRectangle* rectangle) override;
  LBStatus* visitLDShape(LDShape* shape) override;
  LBStatus* visitLDGroup(LDGroup* group) override;
  LBStatus* visitLDTextShape(LDTextShape* shape) override;
  // A port of the base class ends like the two kinds above.
  LBStatus* visitLDPort(LDPort* port) override;
  LBStatus* visitStartLDSymbol(LDSymbol* symbol) override;
  LBStatus* visitStartLDDisplayAttrProperty(LDDisplayAttrProperty* display) override;
  LBStatus* visitStartLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) override;
  LBStatus* visitStartLDPinShape(LDPinShape* shape) override;
  LBStatus* visitStartLDShape(LDShape* shape) override;
  LBStatus* visitStartLDGroup(LDGroup* group) override;
  LBStatus* visitStartLDTextShape(LDTextShape* shape) override;

  // The pin-number location line of one port display.
  LBStatus* writeSymbolPortPropertyLoc(LDDisplayAttrSymbolPort* display);
  // The property lines of one port.
  LBStatus* writeSymbolPortProperty(LDPort* port);

 protected:
  // Copies the image at `path` into the images folder, unless a file of its name is there already,
  // and replaces `path` by the bare file name (see LAImageCopier).
  void CopyImage(LBString& path);

 private:
  enum class PropertyForm { Symbol, Port };

  LBStatus* drawLine2D(int x1, int y1, int x2, int y2, LBColor* color, LBLineStyle* style, LBLineWidth* width,
                       int identifier);
  LBStatus* drawRect(LDRectangle* rectangle);
  // The edges between consecutive points, and with `closed` the edge from the first to the last.
  void drawPointPath(LDPolygon* polygon, bool closed);
  void writeChunks(const LDDisplayAttrProperty& display, PropertyForm form);
  // Ends the port whose start line was written last, if that is `port`.
  LBStatus* endPort(LDPort* port);
  // Notes an element whose end line must follow its start line; endElement answers whether the
  // object's start line was written (and forgets it).
  void startElement(const LBTreeNode* object, bool written);
  bool endElement(const LBTreeNode* object);
  void clearFunctionalityStatus(const LBString& reason);

  // One line from a template and its values; texts are made safe for their CDATA section.
  template <const char* (*Template)(), class... Values>
  void write(const Values&... values);

  int getColor(const LBColor* color) const;
  int getLineWidth(const LBLineWidth* width) const;
  int getJustification(const LBJustification* justification) const;
  int getRotation(const LBRotation* rotation) const;

  bool writeEnabled = true;
  std::unique_ptr<LBListString> symbolStrList;
  LBString* currentLine = nullptr;  // the last line; owned by symbolStrList
  LBString imageFolder;
  std::optional<LBString> emptyProperty_;  // the empty-property placeholder, once looked up
  bool symbolHasFixedSize = false;
  bool csmFunctionalityStatus = true;
  [[maybe_unused]] LDXmlDtdSymbolText templateText;  // its operations are static
  LBString csmFunctionalityLoss;
  // The open elements (groups, text shapes, custom shapes, ports) innermost last, each with
  // whether its start line was written.
  std::vector<std::pair<const LBTreeNode*, bool>> openElements;
  LAImageCopier images_;
};
