#include "LAVellumSymbolWriter.h"

#include <cstdint>

#include "LAGeometry.h"
#include "LAWriterValues.h"
#include "arvel/LBStringTokenizer.h"
#include "dovrin/dovrin.h"

using namespace quillmark;

namespace {

// The rows of the CSS format. Every value is an argument, so a "%" in a name or a text is copied
// as it is; the compiler checks each call against its template.
constexpr char kOutlineRow[] = "P \"QVX_LMAN_SYM_OUTLINE\" \"%d,%d,%d,%d\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0";
constexpr char kFixedSizeRow[] = "P \"HAS_FIXED_SIZE\" \"%dB\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0";
constexpr char kSymbolEnd[] = "\n";
constexpr char kLineRow[] = "%c %d %d %d %d %d %d";
constexpr char kArcRow[] = "A %d %d %d %d %d %d";
constexpr char kTextRow[] = "T %d %d %d %d %d %d %d %d %d %d %d\n%s";
constexpr char kImageRow[] = "T %d %d %d %d %d %d %d %d %d %d %d";
constexpr char kImageEntry[] = "$QVX_IMAGE|%s|%d|%d";
constexpr char kLongPinRow[] = "C %d %d \"%s\" %d %d %d %d %d %d %d %d %d %d %d %c";
constexpr char kShortPinRow[] = "C %d %d \"%s\" %d %d %d %d %d %d %c";
constexpr char kPropertyRow[] = "%c \"%s\" \"%s\" %d %d %d %d %d %d %d %d %d %d %d %d %d";
constexpr char kBubbleGroupStart[] = "B";
constexpr char kBubbleGroupEnd[] = "END";
constexpr char kChunkName[] = "%s%d";

constexpr char kFixedSizeProperty[] = "HAS_FIXED_SIZE";
constexpr char kBubbleGroupProperty[] = "BUBBLE_GROUP";
constexpr char kUncutProperty[] = "VALID_PACK_TYPE";
constexpr char kParameterSuffix[] = "\\PARAMETER";
constexpr int kChunkLength = 255;

// Fixed columns of an image row, which shares the T row with texts.
constexpr int kImageSize = 47;
constexpr int kImageJustification = 1;
constexpr int kImageColor = 1;

// A width id of 'M' is a thick line; every other id, and a missing width, a thin one (a raw code
// such as 0 would put a byte into the row that the reader cannot read back).
char lineLetter(int widthId) {
  return widthId == 'M' ? 'M' : 'L';
}

// Pin rows carry the rotation as quarter turns; angles between them count as unrotated.
int pinRotationCode(int degrees) {
  static constexpr int kQuarterTurns[][2] = {{90, 1}, {180, 2}, {270, 3}};
  for (const auto& [angle, code] : kQuarterTurns) {
    if (degrees == angle) return code;
  }
  return 0;
}

// A printable, non-blank id is written as its letter; a missing justification or any other id
// as "L", the reader's default, so a row never carries a NUL or a blank in that column.
char pinJustificationLetter(int justificationId) {
  return justificationId > ' ' && justificationId < 0x7f ? static_cast<char>(justificationId) : 'L';
}

// Property rows and bubble groups take the value with its double quotes removed and, for a
// parameter, the marker appended.
void prepareChunk(LBString& chunk, const LDDisplayAttrProperty& display) {
  chunk.stripQuotes('"');
  if (display.isParameter()) chunk.append(kParameterSuffix);
}

}  // namespace

LB_DEFINE_CLASS_NAME(LAVellumSymbolWriter, LDDbObjectVisitor)

// An empty or missing folder stands for the current one; "%s/images" would otherwise name a folder
// at the root of the file system.
LAVellumSymbolWriter::LAVellumSymbolWriter(LBStatus* status, LBListString* list, const char* folder)
    : LDDbObjectVisitor(status, list),
      symbolStrList(std::make_unique<LBListString>(true, false, false, 0)),
      images_(folder) {
  imageFolder = images_.imagesFolder();
}

LAVellumSymbolWriter::~LAVellumSymbolWriter() = default;

void LAVellumSymbolWriter::setImageCopier(const LAImageCopier& images) {
  images_ = images;
  imageFolder = images_.imagesFolder();
}

std::string LAVellumSymbolWriter::symbolText(LDSymbol& symbol, const char* folder,
                                             std::vector<LAImageCopy>* copies) {
  return symbolText(symbol, LAImageCopier(folder), copies);
}

std::string LAVellumSymbolWriter::symbolText(LDSymbol& symbol, const LAImageCopier& images,
                                             std::vector<LAImageCopy>* copies) {
  LBStatus status;
  LBListString unused;
  LAVellumSymbolWriter writer(&status, &unused, "");
  writer.setImageCopier(images);
  std::string text;
  writer.text_ = &text;
  symbol.accept(&writer);
  writer.flushEntry();
  if (copies != nullptr) *copies = writer.getImageCopies();
  return text;
}

LBString& LAVellumSymbolWriter::newEntry() {
  if (text_ != nullptr) {
    flushEntry();
    entry_.empty();
    currentLine = &entry_;
    return entry_;
  }
  // The output list owns every entry from here on.
  currentLine = new LBString();
  symbolStrList->add(currentLine);
  return *currentLine;
}

void LAVellumSymbolWriter::flushEntry() {
  if (text_ == nullptr || currentLine == nullptr) return;
  text_->append(entry_.view()).push_back('\n');
  currentLine = nullptr;
}

int LAVellumSymbolWriter::getColor(const LBColor* color) {
  return color != nullptr ? color->getTypeId(1) : 0;
}
int LAVellumSymbolWriter::getLineWidth(const LBLineWidth* width) {
  return width != nullptr ? width->getTypeId(1) : 0;
}
int LAVellumSymbolWriter::getJustification(const LBJustification* justification) {
  return justification != nullptr ? justification->getTypeId(1) : 0;
}
int LAVellumSymbolWriter::getRotation(const LBRotation* rotation) {
  return rotation != nullptr ? rotation->getTypeId(1) : 0;
}

LBStatus* LAVellumSymbolWriter::visitStartLDSymbol(LDSymbol* symbol) {
  LDRectangle outline(0, 0, 0, 0);
  symbol->getSymbolBody()->getOutlineRect(&outline);
  newEntry().format(kOutlineRow, outline.x1, outline.y1, outline.x2, outline.y2);
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDSymbol(LDSymbol* symbol) {
  if (symbol->hasFixedSize()) {
    // A symbol that carries the property already has the row among its properties.
    LDProperty* property = nullptr;
    symbol->getProperty(kFixedSizeProperty, property);
    if (property == nullptr) newEntry().format(kFixedSizeRow, symbol->getFixedSize(0));
  }
  newEntry() = kSymbolEnd;
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::drawLine2D(int x1, int y1, int x2, int y2, LBColor* color, LBLineStyle* style,
                                           LBLineWidth* width) {
  if (x1 == x2 && y1 == y2) return getStatus();
  newEntry().format(kLineRow, lineLetter(getLineWidth(width)), x1, y1, x2, y2, styleCode(style),
                    getColor(color));
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDLine2D(LDLine2D* line) {
  if (!writeEnabled) return getStatus();
  return drawLine2D(line->getX1(), line->getY1(), line->getX2(), line->getY2(), line->getColor(),
                    line->getLineStyle(), line->getLineWidth());
}

LBStatus* LAVellumSymbolWriter::drawRect(LDRectangle* rectangle) {
  if (!writeEnabled) return getStatus();
  const LDRectangle& r = *rectangle;
  forEachRectangleEdge(r, [&](int x1, int y1, int x2, int y2) {
    drawLine2D(x1, y1, x2, y2, r.getColor(), r.getLineStyle(), r.getLineWidth());
  });
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDRectangle(LDRectangle* rectangle) {
  if (!writeEnabled) return getStatus();
  return drawRect(rectangle);
}

void LAVellumSymbolWriter::drawPointPath(LDPolygon* polygon, bool closed) {
  forEachPathEdge(*polygon, closed, [&](int x1, int y1, int x2, int y2) {
    drawLine2D(x1, y1, x2, y2, polygon->getColor(), polygon->getLineStyle(), polygon->getLineWidth());
  });
}

LBStatus* LAVellumSymbolWriter::visitLDPolyLine(LDPolyLine* polyline) {
  if (writeEnabled) drawPointPath(polyline, false);
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDPolygon(LDPolygon* polygon) {
  if (writeEnabled) drawPointPath(polygon, true);
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDArc(LDArc* arc) {
  if (!writeEnabled) return getStatus();
  const ArcValues a = arcValues(*arc);
  newEntry().format(kArcRow, a.cx, a.cy, a.radius, a.start, a.stop, getColor(a.color));
  return getStatus();
}

// Splitting keeps empty tokens, so an empty line inside a text, and an empty text, each give a row
// with an empty text line: every line of the text comes back when the rows are read.
LBStatus* LAVellumSymbolWriter::visitLDCommentText(LDCommentText* text) {
  if (!writeEnabled) return getStatus();
  LDPoint2D location;
  text->getLocation(location);
  const int justification = justificationCode(getJustification(text->getJustification()));
  const int length = text->getStrLength() != 0 ? text->getStrLength() : text->getText()->getLength();
  const int size = textSize(text->getCharHeight() != 0 ? text->getCharHeight() : kDefaultTextHeight);
  LBStringTokenizer lines(*text->getText(), "\n", true, false);
  std::int64_t lineOffset = 0;
  LBString* line = nullptr;
  while (lines.getNextToken(line)) {
    newEntry().format(kTextRow, location.getX(), clamped(location.getY() + lineOffset),
                      getRotation(text->getRotation()), 0, size, 0, 0, justification, 0, length,
                      getColor(text->getColor()), line->getBuffer());
    lineOffset -= size;
  }
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDBitmap(LDBitmap* bitmap) {
  if (!writeEnabled) return getStatus();
  LDPoint2D location;
  bitmap->getLocation(location);
  newEntry().format(kImageRow, location.getX(), location.getY(),
                    clamped(std::int64_t{bitmap->quarterTurns} * 90), 0, kImageSize, 0, 0,
                    kImageJustification, bitmap->y1, bitmap->y2, kImageColor);
  LBString fileName(bitmap->imagePath);
  CopyImage(fileName);
  newEntry().format(kImageEntry, fileName.getBuffer(), bitmap->getWidth(), bitmap->getHeight());
  return getStatus();
}

// Failures to create the folder or to copy are not reported: the rows name the image all the same.
void LAVellumSymbolWriter::CopyImage(LBString& path) {
  images_.copy(path);
}

LBStatus* LAVellumSymbolWriter::visitStartLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) {
  if (!isPortDisplayed(display)) writeEnabled = false;
  return getStatus();
}

// The gate opens again after a hidden pin too: what follows it is not the pin's, and left closed
// it would drop the graphics of the symbol and of the next pins until a property display ends.
LBStatus* LAVellumSymbolWriter::visitLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) {
  writeEnabled = true;
  if (!isPortDisplayed(display)) return getStatus();
  LBString name;
  static_cast<const LDPort*>(display->getParent())->getPortName(name, false);
  name.upperCase();
  const LDPoint2D* hotSpot = display->getHotSpot();
  const int filled = display->isFilled() ? 1 : 0;
  const int size = textSize(display->getHeight());
  const int rotation = pinRotationCode(getRotation(display->getRotation()));
  const char justification = pinJustificationLetter(getJustification(display->getJustification()));
  if (display->isBubbleable()) {
    const LDLine2D* bubble = display->getBubbleLine();
    newEntry().format(kLongPinRow, hotSpot->getX(), hotSpot->getY(), name.getBuffer(), display->getNameLocX(),
                      display->getNameLocY(), 1, display->isBubbled() ? 1 : 0, bubble->getX1(),
                      bubble->getY1(), bubble->getX2(), bubble->getY2(), filled, size, rotation,
                      justification);
  } else {
    newEntry().format(kShortPinRow, hotSpot->getX(), hotSpot->getY(), name.getBuffer(),
                      display->getNameLocX(), display->getNameLocY(), 0, filled, size, rotation,
                      justification);
  }
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitStartLDDisplayAttrProperty(LDDisplayAttrProperty* display) {
  auto* property = dynamic_cast<LDProperty*>(display->getParent());
  if (property == nullptr || property->getName().isEmpty()) return getStatus();
  char letter = 'P';
  if (const LBTreeNode* owner = property->getParent();
      owner != nullptr && owner->getClassName()->find("Port", false) != -1) {
    auto* port = dynamic_cast<const LDPort*>(owner);
    if (port != nullptr && !port->isDisplayed(true)) {
      writeEnabled = false;
      return getStatus();
    }
    letter = 'X';
  }
  const LBString& name = property->getName();
  LBString value;
  property->getValue(value);
  if (isEmptyPropertyText(value, emptyProperty_)) value.empty();

  // A bubble group is one B entry however long its list: cut into named chunks it would read back
  // as properties.
  if (letter == 'P' && name.compareNoCase(kBubbleGroupProperty) == 0) {
    writeBubbleGroup(value, *display);
    return getStatus();
  }
  if (value.getLength() <= kChunkLength || name.compareNoCase(kUncutProperty) == 0) {
    // The one property that is never split loses what lies beyond the first chunk.
    writePropertyRow(letter, name, value.left(kChunkLength, value), *display);
    return getStatus();
  }
  int chunk = 0;
  for (std::size_t from = 0; from < value.view().size(); from += kChunkLength, ++chunk) {
    LBString rowName;
    rowName.format(kChunkName, name.getBuffer(), chunk);
    writePropertyRow(letter, rowName, LBString(value.view().substr(from, kChunkLength)), *display);
  }
  return getStatus();
}

LBStatus* LAVellumSymbolWriter::visitLDDisplayAttrProperty(LDDisplayAttrProperty*) {
  writeEnabled = true;
  return getStatus();
}

void LAVellumSymbolWriter::writePropertyRow(char letter, const LBString& rowName, LBString chunk,
                                            const LDDisplayAttrProperty& display) {
  prepareChunk(chunk, display);
  LDPoint2D location;
  display.getLocation(location);
  int nameCode = 0;
  int valueCode = 0;
  LDUtil::getNameValueCssFromVisibility(display.getPropVisibility()->getTypeId(0), nameCode, valueCode, 0);
  newEntry().format(kPropertyRow, letter, rowName.getBuffer(), chunk.getBuffer(), location.getX(),
                    location.getY(), getRotation(display.getRotation()), 0, textSize(display.getCharHeight()),
                    0, 0, justificationCode(getJustification(display.getJustification())), 0, nameCode,
                    valueCode, 0, getColor(display.getColor()));
}

void LAVellumSymbolWriter::writeBubbleGroup(LBString members, const LDDisplayAttrProperty& display) {
  prepareChunk(members, display);
  newEntry() = kBubbleGroupStart;
  LBString list("(");
  // The tokenizer keeps empty tokens; an empty list is still "()", not one empty name.
  if (!members.isEmpty()) {
    LBStringTokenizer names(members, ",", true, false);
    LBString* member = nullptr;
    for (bool first = true; names.getNextToken(member); first = false) {
      if (!first) list.append(',');
      list.append('"').append(*member).append('"');
    }
  }
  list.append(')');
  newEntry() = list;
  newEntry() = kBubbleGroupEnd;
}

LBStatus* LAVellumSymbolWriter::visitLDDisplayAttrSymbol(LDDisplayAttrSymbol*) {
  return getStatus();
}
LBStatus* LAVellumSymbolWriter::visitLDEllipse(LDEllipse*) {
  return getStatus();
}
LBStatus* LAVellumSymbolWriter::visitLDIEEEShape(LDIEEEShape*) {
  return getStatus();
}
LBStatus* LAVellumSymbolWriter::visitLDPinShape(LDPinShape*) {
  return getStatus();
}
LBStatus* LAVellumSymbolWriter::visitLDPoint2D(LDPoint2D*) {
  return getStatus();
}
