#pragma once
#include <memory>
#include <optional>
#include <string>

#include <vector>

#include "LAImageCopier.h"
#include "QuillmarkExport.h"
#include "arvel/LBCollections.h"
#include "dovrin/LDDbObjectVisitor.h"

class LBColor;
class LBJustification;
class LBLineStyle;
class LBLineWidth;
class LBRotation;

// Writes one symbol of the data model as the rows of a CSS symbol file. The host lets the symbol
// accept the writer and then reads the rows from getSymbolStrList: the outline row first, one row
// (or, for a bubble group, three entries) per graphic, pin and property in the order of the walk,
// and a single line feed last. Images the symbol shows are copied into "<folder>/images".
//
// Graphics are written only while the write gate is open. Entering a pin whose port is not
// displayed closes it, so the graphics of its pin shape are left out; the end of every pin and of
// every property display opens it again.
class QUILLMARK_API LAVellumSymbolWriter : public LDDbObjectVisitor {
 public:
  // `list` goes to the visitor base only; the writer keeps its rows in a list of its own.
  LAVellumSymbolWriter(LBStatus* status, LBListString* list, const char* folder);
  // Two writers must never share (and both delete) one output list.
  LAVellumSymbolWriter(const LAVellumSymbolWriter&) = delete;
  LAVellumSymbolWriter& operator=(const LAVellumSymbolWriter&) = delete;
  ~LAVellumSymbolWriter() override;

  LB_DECLARE_CLASS_NAME();

  // The rows written so far; they stay the writer's and die with it.
  LBListString* getSymbolStrList() const { return symbolStrList.get(); }

  // What became of each image the writer copied, in the order written; the writer reports nothing
  // itself.
  const std::vector<LAImageCopy>& getImageCopies() const { return images_.copies(); }

  // Images are copied with `images` instead: its output folder, and the folders its sources may
  // come from (see LAImageCopier). Set before the walk.
  void setImageCopier(const LAImageCopier& images);

  // The CSS text of a symbol as a file holds it: every entry of a writer followed by a line feed.
  // Images go to "<folder>/images" as the writer copies them (or as `images` copies them);
  // `copies`, when given, receives what became of them.
  static std::string symbolText(LDSymbol& symbol, const char* folder,
                                std::vector<LAImageCopy>* copies = nullptr);
  static std::string symbolText(LDSymbol& symbol, const LAImageCopier& images,
                                std::vector<LAImageCopy>* copies = nullptr);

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
  // The writer does nothing with a pin shape itself, and an unmade one holds no graphics.
  bool visitsUnmadePinShapes() const override { return false; }
  // The writer keeps nothing of what it visits: a compact symbol stays compact while it is written.
  bool usesObjectsOnlyDuringVisits() const override { return true; }
  LBStatus* visitLDPoint2D(LDPoint2D* point) override;
  LBStatus* visitLDPolygon(LDPolygon* polygon) override;
  LBStatus* visitLDPolyLine(LDPolyLine* polyline) override;
  LBStatus* visitLDRectangle(LDRectangle* rectangle) override;
  LBStatus* visitStartLDSymbol(LDSymbol* symbol) override;
  LBStatus* visitStartLDDisplayAttrProperty(LDDisplayAttrProperty* display) override;
  LBStatus* visitStartLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) override;

 protected:
  // Copies the image at `path` into the images folder, unless a file of its name is there already,
  // and replaces `path` by the bare file name (see LAImageCopier).
  void CopyImage(LBString& path);

 private:
  LBStatus* drawLine2D(int x1, int y1, int x2, int y2, LBColor* color, LBLineStyle* style,
                       LBLineWidth* width);
  LBStatus* drawRect(LDRectangle* rectangle);
  // The edges between consecutive points, and with `closed` the edge from the first to the last.
  void drawPointPath(LDPolygon* polygon, bool closed);
  void writePropertyRow(char letter, const LBString& rowName, LBString chunk,
                        const LDDisplayAttrProperty& display);
  void writeBubbleGroup(LBString members, const LDDisplayAttrProperty& display);
  // A new, empty entry appended to the output; it becomes currentLine.
  LBString& newEntry();
  // With symbolText's text, the entry made last goes into it, ended by a line feed.
  void flushEntry();

  // Slot 1 of the type object, or 0 without one.
  static int getColor(const LBColor* color);
  static int getLineWidth(const LBLineWidth* width);
  static int getJustification(const LBJustification* justification);
  static int getRotation(const LBRotation* rotation);

  bool writeEnabled = true;
  std::unique_ptr<LBListString> symbolStrList;
  LBString* currentLine = nullptr;  // the last entry; owned by symbolStrList, or entry_
  // symbolText writes the entries one after the other into its text, through one reused entry,
  // rather than into the list.
  std::string* text_ = nullptr;
  LBString entry_;
  LBString imageFolder;
  std::optional<LBString> emptyProperty_;  // the empty-property placeholder, once looked up
  LAImageCopier images_;
};
