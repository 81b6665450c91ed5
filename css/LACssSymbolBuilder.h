#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "LACssDiagnostics.h"
#include "LACssParser.h"
#include "QuillmarkExport.h"
#include "arvel/LBFolder.h"

class CMemFile;
class LDDbObject;
class LDPort;
class LDSymbol;

// Reads a symbol in the CSS row format into a symbol of the data model, so that writing the symbol
// with LAVellumSymbolWriter gives back the rows that were read. Graphics, pins and properties become
// children of the symbol in file order; pin properties (X rows) belong to the pin read last.
//
// The writer's special rows are read back as what they were written from: the P row
// "QVX_LMAN_SYM_OUTLINE" of the form "x1,y1,x2,y2" is the outline of the symbol body, the P row
// "HAS_FIXED_SIZE" of the form "<n>B" its fixed size, and consecutive P or X rows N0, N1, ... of one
// owner that hold the 255-character chunks of one long value are joined into the property N.
class QUILLMARK_API LACssSymbolBuilder : public LACssParser {
 public:
  LACssSymbolBuilder(LBString* path, const char* symbolName);
  // The memory file is not owned and must outlive parse.
  LACssSymbolBuilder(CMemFile* file, const char* symbolName);
  LACssSymbolBuilder(const LACssSymbolBuilder&) = delete;
  LACssSymbolBuilder& operator=(const LACssSymbolBuilder&) = delete;
  // Deletes a symbol that was not taken.
  ~LACssSymbolBuilder() override;

  LB_DECLARE_CLASS_NAME();

  // Reads the input into a new symbol (a symbol built by an earlier parse and not taken is deleted);
  // afterwards the diagnostics are final.
  LBStatus* parse(LBStatus* status) override;

  // The folder against which relative image paths are looked up: "<folder>/images/<path>" first,
  // then "<folder>/<path>" (a path with "\" separators is also tried with "/"); an absolute path is
  // taken as it stands. Without a folder, relative paths name no image.
  //
  // A file from a stranger must not pull other files of the user into the output, so an image
  // counts only when it is a regular file beneath a folder given to addImageFolder or beneath the
  // search folder, looked up from the folder's descriptor (LBFolder's rule: a link is followed only
  // while it stays inside, ".." never climbs above the folder). The added folders are tried first,
  // so that a search folder inside one of them is only ever entered from it. Such an image's path
  // becomes the bitmap's path. Any other image keeps only its file name, under
  // kUncopiedImageFolder, which holds no files: a writer writes the name and copies nothing. An
  // image that exists but does not count is noted as ImageOutside; one that names no file is noted
  // as ImageMissing. A writer reads the image again when it copies it: give its LAImageCopier the
  // same folders, so that this read is confined too.
  void setImageSearchFolder(const char* folder);
  // Another folder whose images may be copied (an absolute path into it, or a link that leads there);
  // opened at the first image of each parse.
  void addImageFolder(const char* folder);
  // The same for a folder the host opened.
  void addImageFolder(const LBFolder& folder);
  static constexpr const char* kUncopiedImageFolder = "/dev/null";

  // The symbol being built; null before parse and after takeSymbol.
  LDSymbol* getSymbol() const;
  // Hands the symbol over: the caller owns it from then on.
  LDSymbol* takeSymbol();
  // Every problem of the last parse with its line, in line order.
  const LACssDiagnostics& getDiagnostics() const;
  // The rows the last parse read.
  std::int64_t getRowCount() const { return rowCount_; }

  // Reads the row, and names the mandatory columns it lacks for the diagnostics.
  LBStatus* processObject(LBObject* row, LBStatus* status) override;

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

 protected:
  // Both note the problem in the diagnostics and leave hasErrors and errorLines to the reader.
  LBString* getObjectName(LBString* line, LBString* name) override;
  bool onErrorParsingRow() override;
  // Notes the saturated number in the diagnostics.
  void onNumberSaturated() override;

 private:
  struct PendingProperty;

  LDSymbol& symbol();
  template <class Row>
  void addPropertyRow(const Row& row, LDDbObject* owner);
  // A real column kept in whole degrees; one beyond the 32-bit range is noted, as the reader notes
  // whole numbers that are.
  std::int32_t wholeDegrees(double value, const char* column);
  // A justification code of a T, P or X row; one the format has no letter for is noted.
  void checkJustificationCode(std::int32_t code, const char* column);
  void flushPendingProperty();
  void addGraphic(LDDbObject* graphic);
  // The bitmap's path for an image row's path (see setImageSearchFolder); notes a refused image.
  LBString resolvedImagePath(const LBString& path);
  // Looks the path up; says whether it lies outside the allowed folders or names no file.
  LBString lookUpImagePath(const LBString& path, bool& outside, bool& missing);
  const std::vector<LBFolder>& imageRoots();
  bool isAllowedImage(const LBString& candidate);
  static LBString uncopiedImagePath(const LBString& path);
  LBString missingValueLines() const;

  LBString symbolName_;
  LBString imageFolder_;
  std::vector<std::string> allowedImageFolders_;       // as given; opened at each parse
  std::vector<LBFolder> openedImageFolders_;           // as given, opened by the host
  std::optional<std::vector<LBFolder>> imageRoots_;    // the allowed folders, opened when needed
  // A symbol shows a few images many times: each path is looked up once per parse.
  struct ResolvedImage {
    LBString path;
    bool outside;
    bool missing;
  };
  std::unordered_map<std::string, ResolvedImage> resolvedImages_;
  std::unique_ptr<LDSymbol> symbol_;
  LDPort* currentPort_ = nullptr;  // the pin read last; a child of symbol_
  std::unique_ptr<PendingProperty> pending_;
  std::unique_ptr<PendingProperty> spare_;  // the last one made, kept for the next row
  // Lines that are in errorLines only because of a pin property before any pin: they are not
  // missing values.
  std::unordered_set<std::int32_t> orphanPropertyLines_;
  std::unordered_map<std::string, std::int32_t> pinNames_;  // the line of each name's first pin; 0 once noted
  LACssMissingColumns missingColumns_;
  std::int64_t rowCount_ = 0;
  LACssDiagnostics diagnostics_;
};
