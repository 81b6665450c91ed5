#pragma once
#include <cstdint>
#include <memory>
#include <string_view>

#include "QuillmarkExport.h"
#include "arvel/LBTreeNode.h"
#include "arvel/LBXmlParser.h"

class LDPinShape;

// Reads a pin-shape (".pso") or custom-shape (".cso") template into a pin shape: its type and path
// at construction, and, when an element "schematicsymbolporttemplate" ends (wherever it stands),
// its graphics, its original bounding box and its header values. See docs/shape-format.md.
//
// Every element becomes a node of an element tree (the node's object is an LBString copy of the
// element's text). While reading, the tree is kept compact (element names stored once, texts in one
// buffer) and the walk runs on that; getRootNode builds the tree of nodes on its first call. Each element
// yields a value, a list of items separated by ","; a container's value is its children's values joined, so
// the items of nested elements flow up to the template, whose first ten items are the header. A template
// inside a template is built when it ends and yields nothing to the one around it. Numbers are read
// as decimal integers, saturating at the 32-bit range; anything else reads as 0.
//
// Bounds: the walk needs no stack per level, so any nesting depth is read. Nested figures would
// each read the items of the figures inside them again; the work of all walks of one parse is
// limited to a multiple of the tree's size, and figures beyond it are not built (getSkippedFigures).
//
// The host owns the pin shape, which must outlive parse; graphics the reader creates pass to it.
// The reader owns its tree until it is destroyed.
class QUILLMARK_API LACsoToShape : public LBXmlParser {
 public:
  LACsoToShape(LBString* path, LDPinShape* pinShape);
  // Reads the template's bytes from memory; `path` only names it (type and shape path).
  LACsoToShape(CMemFile* file, LBString* path, LDPinShape* pinShape);
  ~LACsoToShape() override;

  LB_DECLARE_CLASS_NAME();

  LBStatus* init(LBStatus* status) override;

  // Null before the first element. Built on the first call from what has been read, and kept up to
  // date by the rest of the parse; the reader owns it.
  LBTreeNodeWrap* getRootNode() const;
  // The root element's name as spelled; empty before the first element.
  std::string_view getRootName() const;
  // True once an element "schematicsymbolporttemplate" has ended and was built.
  bool wasApplied() const { return applied_; }
  // Figures not built because the walk's work limit was reached (nested figures only).
  int getSkippedFigures() const { return skippedFigures_; }

  // The walk's work limit for a tree of `treeBytes` (its texts' lengths plus one per element).
  static std::int64_t workLimit(std::int64_t treeBytes) { return 4 * treeBytes + 65536; }

 protected:
  void processElementStart(LBString* name, LBString* text) override;
  // Attributes play no part in templates.
  void processAttribute(LBString* name, LBString* value) override;
  void processElementEnd(LBString* name) override;
  void setEntityResolverLocation(LBString* publicId, LBString* systemId) override;

  // The walk: each returns the node's value as a new LBString the caller deletes, or null for none.
  // Figures inside the node are built on the way.
  LBObject* callChildFunction(LBTreeNodeWrap* node);
  LBObject* processLeafObject(LBTreeNodeWrap* node);
  LBObject* processNameValueObject(LBTreeNodeWrap* node);
  LBObject* processImage(LBTreeNodeWrap* node);
  LBObject* processPinShapeTemplateHeader(LBTreeNodeWrap* node);
  LBObject* processRectangle(LBTreeNodeWrap* node);
  // Builds every figure of the node's subtree and applies the header, as the parse does: the
  // templates inside the node first, each with its own header, then the node's own.
  void processPinShapeTemplate(LBTreeNodeWrap* node);
  LBObject* processLine(LBTreeNodeWrap* node);
  LBObject* processArc(LBTreeNodeWrap* node);
  LBObject* processCircle(LBTreeNodeWrap* node);
  LBObject* processPolygon(LBTreeNodeWrap* node);
  LBObject* processPolyline(LBTreeNodeWrap* node);
  LBObject* processBoundingBox(LBTreeNodeWrap* node);
  LBObject* processCommentGraphics(LBTreeNodeWrap* node);

 private:
  void construct(LBString* path);
  // The node's value when it plays `role` (an element role of the dispatch, in LACsoToShape.cpp).
  LBObject* valueOf(LBTreeNodeWrap* node, int role);

  struct Tree;
  std::unique_ptr<Tree> tree_;  // the elements read, compact; owns the node tree once built
  LDPinShape* pinShape;         // the host's
  std::unique_ptr<LBString> templateBasePath;
  std::int64_t treeBytes_ = 0;
  std::int64_t workSpent_ = 0;  // by the walks of this parse so far
  bool applied_ = false;
  int skippedFigures_ = 0;
};
