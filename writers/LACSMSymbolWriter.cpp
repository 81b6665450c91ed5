/*
 * Turns a symbol tree into the text of a CSM symbol, one list entry for each filled XML template,
 * in the order of the visits. Visits that start an element write its opening lines and push it on
 * openElements; the matching end visits pop it and write the closing lines only if the opening
 * ones were written. The flag writeEnabled is a gate that a port not displayed closes, so that its
 * graphics are left out, and that the end of the port opens again. Property values go through
 * writeChunks, which cuts long ones into numbered lines. Along the way the writer passes image
 * paths to a copier and keeps the first reason why the symbol loses CSM functionality; symbolText
 * runs the whole sequence in one call.
 */
#include "LACSMSymbolWriter.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <type_traits>

#include "LACdataText.h"
#include "LAGeometry.h"
#include "LAWriterValues.h"
#include "arvel/LBFile.h"
#include "dovrin/dovrin.h"
#include "pellox/LDXmlFormatCheck.h"

using namespace quillmark;

namespace {

using T = LDXmlDtdSymbolText;

// Base name and running number: the name "DESC" with the number 0 becomes "DESC0".
constexpr char kChunkName[] = "%s%d";
// A fixed size of 5 is written as "5B".
constexpr char kFixedSizeValue[] = "%dB";
// Serves both as the name looked up in the symbol and as the name written, so that a symbol gets
// one such line, not two.
constexpr char kFixedSizeProperty[] = "HAS_FIXED_SIZE";
constexpr char kUncutProperty[] = "VALID_PACK_TYPE";
// One backslash and nine letters. It is added after a value has been cut, so a written part can be
// longer than kChunkLength.
constexpr char kParameterSuffix[] = "\\PARAMETER";
constexpr char kPinNumberName[] = "$PN";
constexpr char kPortDisplayClass[] = "LDDisplayAttrSymbolPort";
constexpr char kPinGraphicType[] = "PinShape";
// Counts bytes, not characters, and applies before placeholders and the parameter suffix are put
// in.
constexpr int kChunkLength = 255;
// The fixed-size property line carries this height as it stands, not scaled again.
constexpr int kFixedSizeHeight = 22;

// The placeholder words of texts, in the order of their substitution, with the flag each takes.
struct Substitution {
  // One row for one call of LBString::replace; the flag is passed on as it stands.
  const char* find;
  const char* with;
  bool caseSensitive;
};
// No placeholder contains a character that a later row looks for, so no row changes what an
// earlier one put in. "a<b" becomes "a_Less_Than_Character_b". Only the pair "\r\n" becomes a
// placeholder; a lone "\n" matches no row.
constexpr Substitution kCommentSubstitutions[] = {
    {"<", "_Less_Than_Character_", false}, {">", "_Greater_Than_Character_", false},
    {"&", "_ampersand_", true},            {"\r\n", "_newline_", false},
    {"\"", "_quote_", false},
};
// Line breaks and quotes have no row here: property names and values keep theirs, apart from the
// quotes that writeChunks strips.
constexpr Substitution kPropertySubstitutions[] = {
    {"<", "_Less_Than_Character_", false},
    {">", "_Greater_Than_Character_", false},
    {"&", "_ampersand_", true},
};
constexpr Substitution kPortNameSubstitutions[] = {
    {"<", "_Less_Than_Character_", false},
    {">", "_Greater_Than_Character_", false},
    {"&", "_ampersand_", false},
};
constexpr Substitution kImageNameSubstitutions[] = {{"&", "&amp", true}};

// Changes `text` in place and returns the same string. N comes from the array itself, so a table
// can gain rows without any change here.
template <std::size_t N>
LBString& substituted(LBString& text, const Substitution (&substitutions)[N]) {
  for (const Substitution& s : substitutions) text.replace(s.find, s.with, s.caseSensitive);
  return text;
}

// Flags must reach a template as int: a bool would not match int in TemplateValue below and would
// be treated as text.
int flag(bool value) {
  return value ? 1 : 0;
}

// A template's values as printf takes them: numbers as they are, texts fit for their CDATA section.
class NumberValue {
 public:
  explicit NumberValue(int value) : value_(value) {}
  int get() const { return value_; }

 private:
  int value_;
};

// Only a plain int counts as a number; every other type is wrapped as CDATA text.
template <class Value>
using TemplateValue = std::conditional_t<std::is_same_v<Value, int>, NumberValue, CdataText>;

// The pin graphic of a port is drawn by its pin-shape file; every other pin shape is a custom shape.
bool isPinGraphic(const LDPinShape& shape) {
  // Both conditions are needed: the parent must be a port display and the shape type must match. A
  // shape without a parent is therefore never a pin graphic and is written as a custom shape.
  const LBTreeNode* parent = shape.getParent();
  return parent != nullptr && parent->getClassName()->compareNoCase(kPortDisplayClass, false) == 0 &&
         shape.getShapeType().compareNoCase(kPinGraphicType, false) == 0;
}

// Where a part of a value that starts at `from` ends: at most kChunkLength bytes on, and never
// inside a UTF-8 character, so that every part is whole text and the parts joined give the value.
std::size_t partEnd(std::string_view value, std::size_t from) {
  // For 300 ASCII bytes the first part ends at 255 and the second at 300. If a two-byte character
  // fills bytes 254 and 255, the search steps back from 255 to 254, finds a length of 2 that
  // reaches beyond 255, and ends the part at 254.
  const std::size_t end = std::min(value.size(), from + static_cast<std::size_t>(kChunkLength));
  if (end == value.size()) return end;
  auto continues = [&](std::size_t at) { return (static_cast<unsigned char>(value[at]) & 0xC0) == 0x80; };
  // A cut happens only at 255 or beyond, so `end - 3` cannot wrap around, and value[end] exists
  // because `end` is below the size here.
  std::size_t lead = end;
  while (lead > end - 3 && continues(lead)) --lead;
  const auto first = static_cast<unsigned char>(value[lead]);
  const std::size_t length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
  // The cut moves back only when the character found really crosses it. Bytes that are not valid
  // UTF-8 are cut at the full length. Either way the result lies beyond `from`, so the loop in
  // writeChunks moves on.
  return lead > from && lead < end && lead + length > end ? lead : end;
}

// The text after the last "/" of a path; a path without one is its own file name.
LBString shapeFileOf(const LBString& path) {
  // "lib/pins/Line.pso" gives "Line.pso". The second bound of substring is the last character
  // included, hence the length minus one.
  const int slash = path.reverseFind("/");
  if (slash < 0) return path;
  LBString file;
  return path.substring(slash + 1, path.getLength() - 1, file);
}

}  // namespace

LB_DEFINE_CLASS_NAME(LACSMSymbolWriter, LDDbObjectVisitor)

LACSMSymbolWriter::LACSMSymbolWriter(LBStatus* status, LBListString* list, const char* folder)
    : LDDbObjectVisitor(status, list), images_(folder) {
  // A copy of what the copier says; setImageCopier has to renew it together with images_.
  imageFolder = images_.imagesFolder();
  symbolStrList = std::make_unique<LBListString>(true, false, false, 0);
}

LACSMSymbolWriter::~LACSMSymbolWriter() = default;

// Replaces the whole copier made by the constructor, so it belongs before the visit: images
// visited earlier have gone through the old one.
void LACSMSymbolWriter::setImageCopier(const LAImageCopier& images) {
  images_ = images;
  imageFolder = images_.imagesFolder();
}

std::string LACSMSymbolWriter::symbolText(LDSymbol& symbol, const char* folder, std::vector<LAImageCopy>* copies,
                                          std::string* loss) {
  return symbolText(symbol, LAImageCopier(folder), copies, loss);
}

// Each call uses a writer of its own, so no gate, stack or line is carried from one symbol to the
// next. `copies` and `loss` may be null; otherwise what they held is overwritten.
std::string LACSMSymbolWriter::symbolText(LDSymbol& symbol, const LAImageCopier& images,
                                          std::vector<LAImageCopy>* copies, std::string* loss) {
  LBStatus status;
  LBListString unused;
  LACSMSymbolWriter writer(&status, &unused, "");
  writer.setImageCopier(images);
  symbol.accept(&writer);
  if (copies != nullptr) *copies = writer.getImageCopies();
  if (loss != nullptr) *loss = writer.getCsmFunctionalityLoss().str();
  return joinedEntries(*writer.getSymbolStrList());
}

// Each call adds one entry to symbolStrList, so the order of the calls is the order of the output.
// A mismatch between the arguments and the template's value types stops the build instead of
// giving printf a wrong argument.
template <const char* (*Template)(), class... Values>
void LACSMSymbolWriter::write(const Values&... values) {
  static_assert(pellox::valuesAre<Values...>(LDXmlSymbolTextValues<Template>::kValues),
                "the values passed differ from those the template takes");
  // The output list owns every line from here on.
  currentLine = new LBString();
  // The line joins the list before it is filled; currentLine is only a pointer to it and must not
  // be deleted.
  symbolStrList->add(currentLine);
  if constexpr (sizeof...(Values) == 0) {
    // A template without values holds no conversion (LDXmlFormatCheck.h): it is its own text.
    *currentLine = Template();
  } else {
    // The wrappers are temporaries that live until format returns, so the text pointers they hand
    // out stay valid for the whole call.
    currentLine->format(Template(), TemplateValue<std::remove_cvref_t<Values>>(values).get()...);
  }
}

// An object without a colour gets the code 0; line width, justification and rotation below follow
// the same rule.
int LACSMSymbolWriter::getColor(const LBColor* color) const {
  return color != nullptr ? color->getTypeId(1) : 0;
}
int LACSMSymbolWriter::getLineWidth(const LBLineWidth* width) const {
  return width != nullptr ? width->getTypeId(1) : 0;
}
int LACSMSymbolWriter::getJustification(const LBJustification* justification) const {
  return justification != nullptr ? justification->getTypeId(1) : 0;
}
int LACSMSymbolWriter::getRotation(const LBRotation* rotation) const {
  return rotation != nullptr ? rotation->getTypeId(1) : 0;
}

// Only the first reason is kept, since the status is already false for later ones: a group
// followed by a custom shape leaves "group".
void LACSMSymbolWriter::clearFunctionalityStatus(const LBString& reason) {
  if (csmFunctionalityStatus) csmFunctionalityLoss = reason;
  csmFunctionalityStatus = false;
}

// Elements that write nothing are pushed too, with `written` false, so that their end visit finds
// its own entry and not that of the element around it.
void LACSMSymbolWriter::startElement(const LBTreeNode* object, bool written) {
  openElements.emplace_back(object, written);
}

// False means that no closing line is due: either the object is not the innermost open element,
// and the stack stays as it is, or it was opened without output, and its entry is removed.
bool LACSMSymbolWriter::endElement(const LBTreeNode* object) {
  if (openElements.empty() || openElements.back().first != object) return false;
  const bool written = openElements.back().second;
  openElements.pop_back();
  return written;
}

LBStatus* LACSMSymbolWriter::visitStartLDSymbol(LDSymbol* symbol) {
  // Kept for visitLDSymbol, which writes the fixed-size line after the contents of the symbol.
  symbolHasFixedSize = symbol->hasFixedSize();
  // Only a holder for the four coordinates that getOutlineRect fills in; it needs no colour, style
  // or width.
  LDRectangle outline(0, 0, 0, 0, nullptr, nullptr, nullptr);
  symbol->getSymbolBody()->getOutlineRect(&outline);
  write<T::toSymbolStart>();
  write<T::toSymbolHeader>(symbol->getName().getBuffer(), outline.x1, outline.y1, outline.x2, outline.y2);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDSymbol(LDSymbol* symbol) {
  if (symbolHasFixedSize) {
    // A symbol that carries the property already has its line among its property displays.
    LDProperty* found = nullptr;
    symbol->getProperty(kFixedSizeProperty, found);
    if (found == nullptr) {
      LBString value;
      value.format(kFixedSizeValue, symbol->getFixedSize(0));
      write<T::toPropertyDisplay>(kFixedSizeProperty, value.getBuffer(), 0, 0, kFixedSizeHeight, 0, 0, 0, 0, 0, 0,
                                  0, 0, 0, 0);
    }
  }
  write<T::toSymbolEnd>();
  return getStatus();
}

// Edges of rectangles, polylines and polygons come through here as well, so an edge whose ends
// coincide is dropped for all of them. The gate is not tested here; callers do that first.
LBStatus* LACSMSymbolWriter::drawLine2D(int x1, int y1, int x2, int y2, LBColor* color, LBLineStyle* style,
                                        LBLineWidth* width, int identifier) {
  if (x1 == x2 && y1 == y2) return getStatus();
  write<T::toLine>(x1, y1, x2, y2, styleCode(style), getColor(color), getLineWidth(width), 0, identifier);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDLine2D(LDLine2D* line) {
  if (!writeEnabled) return getStatus();
  return drawLine2D(line->getX1(), line->getY1(), line->getX2(), line->getY2(), line->getColor(),
                    line->getLineStyle(), line->getLineWidth(), line->getLineIdentifier());
}

LBStatus* LACSMSymbolWriter::drawRect(LDRectangle* rectangle) {
  if (!writeEnabled) return getStatus();
  const LDRectangle& r = *rectangle;
  // The output has no rectangle element: each edge becomes a line with the rectangle's attributes
  // and the identifier 0.
  forEachRectangleEdge(r, [&](int x1, int y1, int x2, int y2) {
    drawLine2D(x1, y1, x2, y2, r.getColor(), r.getLineStyle(), r.getLineWidth(), 0);
  });
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDRectangle(LDRectangle* rectangle) {
  if (!writeEnabled) return getStatus();
  return drawRect(rectangle);
}

// Does not test the gate, so a new caller must do it, as the two visits below do. `closed` is
// false for a polyline and true for a polygon.
void LACSMSymbolWriter::drawPointPath(LDPolygon* polygon, bool closed) {
  forEachPathEdge(*polygon, closed, [&](int x1, int y1, int x2, int y2) {
    drawLine2D(x1, y1, x2, y2, polygon->getColor(), polygon->getLineStyle(), polygon->getLineWidth(), 0);
  });
}

LBStatus* LACSMSymbolWriter::visitLDPolyLine(LDPolyLine* polyline) {
  if (writeEnabled) drawPointPath(polyline, false);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDPolygon(LDPolygon* polygon) {
  if (writeEnabled) drawPointPath(polygon, true);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDArc(LDArc* arc) {
  if (!writeEnabled) return getStatus();
  // Of the arc's attributes only the colour is written, not its line style or width.
  const ArcValues a = arcValues(*arc);
  write<T::toArc>(a.cx, a.cy, a.radius, a.start, a.stop, getColor(a.color));
  return getStatus();
}

// The whole text, line breaks included, is one element; its length is counted before substitution.
LBStatus* LACSMSymbolWriter::visitLDCommentText(LDCommentText* text) {
  if (!writeEnabled) return getStatus();
  LDPoint2D location;
  text->getLocation(location);
  const int justification = justificationCode(getJustification(text->getJustification()));
  // Works on a copy, so the placeholders do not get into the symbol's own text.
  LBString content(*text->getText());
  substituted(content, kCommentSubstitutions);
  // A stored length goes before the counted one. Without it "a<b" counts 3, although 23 characters
  // are written once the placeholder is in.
  const int length = text->getStrLength() != 0 ? text->getStrLength() : text->getText()->getLength();
  const int height = text->getCharHeight() != 0 ? text->getCharHeight() : kDefaultTextHeight;
  write<T::toCommentGraphics>(content.getBuffer(), textSize(height), length, getColor(text->getColor()),
                              justification, 0, 0, 0, 0, location.getX(), location.getY(),
                              getRotation(text->getRotation()));
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDBitmap(LDBitmap* bitmap) {
  if (!writeEnabled) return getStatus();
  LDPoint2D location;
  bitmap->getLocation(location);
  // The copier may change the path it is given, so it gets a copy. Substitution comes after it, so
  // that the copier still sees the path as the symbol holds it.
  LBString name(bitmap->imagePath);
  CopyImage(name);
  substituted(name, kImageNameSubstitutions);
  // The turn is multiplied in 64 bits, so a huge count cannot overflow before it is clamped; 3
  // quarter turns give 270.
  write<T::toImage>(name.getBuffer(), 1, 1, location.getX(), location.getY(),
                    clamped(std::int64_t{bitmap->quarterTurns} * 90), bitmap->getWidth(), bitmap->getHeight());
  return getStatus();
}

void LACSMSymbolWriter::CopyImage(LBString& path) {
  images_.copy(path);
}

LBStatus* LACSMSymbolWriter::visitStartLDGroup(LDGroup* group) {
  // The gate's state is stored with the element, because a port visited inside may change the gate
  // before the end visit, and opening and closing lines must agree.
  const bool written = writeEnabled;
  if (written) {
    clearFunctionalityStatus("group");
    write<T::toGroupStart>();
  }
  startElement(group, written);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDGroup(LDGroup* group) {
  if (endElement(group)) write<T::toGroupEnd>();
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitStartLDTextShape(LDTextShape* shape) {
  const bool written = writeEnabled;
  if (written) {
    LBString type;
    shape->getTextShapeTypeStr(type);
    LBString reason;
    // The reason names the type of the text shape, and it is kept only if nothing was lost before.
    clearFunctionalityStatus(reason.format("text shape \"%s\"", type.getBuffer()));
    write<T::toTextShapeStart>(shape->textShapeLocation.getX(), shape->textShapeLocation.getY(), 0,
                               type.getBuffer());
  }
  startElement(shape, written);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDTextShape(LDTextShape* shape) {
  if (endElement(shape)) write<T::toTextShapeEnd>();
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitStartLDPinShape(LDPinShape* shape) {
  // A pin graphic writes nothing here: visitStartLDDisplayAttrSymbolPort has already written the
  // reference to its template. It still gets an entry on the stack for its end visit.
  const bool written = writeEnabled && !isPinGraphic(*shape);
  if (written) {
    LBString reason;
    clearFunctionalityStatus(reason.format("custom shape \"%s\"", shape->getName().getBuffer()));
    write<T::toCustomShapeStart>(shape->headerPointTwo.getX(), shape->headerPointTwo.getY(), 0);
    write<T::toSchematicSymbolPortTemplateRef>(shape->getName().getBuffer(),
                                               shapeFileOf(shape->getShapePath()).getBuffer(), 1, 1);
  }
  startElement(shape, written);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDPinShape(LDPinShape* shape) {
  if (endElement(shape)) write<T::toCustomShapeEnd>();
  return getStatus();
}

// Writes everything of a port up to its name and leaves the port and its attribute display open.
// The pin number location and the port's properties follow in later visits, and endPort closes
// both elements.
LBStatus* LACSMSymbolWriter::visitStartLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) {
  auto* port = dynamic_cast<LDPort*>(display->getParent());
  // With the gate closed, the shapes that follow are skipped until endPort opens it. The entry
  // with `written` false tells endPort to write no lines for this port.
  if (port == nullptr || !port->isDisplayed(true)) {
    writeEnabled = false;
    if (port != nullptr) startElement(port, false);
    return getStatus();
  }
  writeEnabled = true;
  LBString name;
  port->getPortName(name, false);
  // Upper case comes first, so that the placeholders keep their spelling: "a<b" becomes
  // "A_Less_Than_Character_B".
  substituted(name.upperCase(), kPortNameSubstitutions);

  LDPinShape* pinShape = display->getPinShape();
  const LBString shapeName(pinShape->getName());
  // A shape that is not standard costs the CSM functionality, but the port is still written with
  // it.
  if (!LDPinShape::isStandardShape(shapeName.getBuffer())) {
    LBString reason;
    clearFunctionalityStatus(reason.format("port \"%s\" with the pin shape \"%s\"", name.getBuffer(),
                                           shapeName.getBuffer()));
  }
  const LDPoint2D* hotSpot = display->getHotSpot();
  write<T::toSymbolPortStart>(flag(display->isFilled()), textSize(display->getHeight()), display->getPinLength(0),
                              hotSpot->getX(), hotSpot->getY(), getRotation(display->getRotation()));

  LBString shapeFile;
  // When the path merely repeats the shape's name, ignoring case, there is no real path to convert
  // and the name itself is written as the file.
  if (pinShape->getShapePath().compareNoCase(shapeName.getBuffer(), false) != 0) {
    LBFile::convertLogicalToPhysicalPath(pinShape->getShapePath(), shapeFile);
  } else {
    shapeFile = shapeName;
  }
  write<T::toSchematicSymbolPortTemplateRef>(shapeName.getBuffer(), shapeFile.getBuffer(), 1, 1);

  // The bubble line is read only for ports that can have a bubble; the others still get the
  // element, filled with zeros.
  if (display->isBubbleable() || display->isBubbled()) {
    const LDLine2D* bubble = display->getBubbleLine();
    write<T::toBubble>(flag(display->isBubbleable()), flag(display->isBubbled()), bubble->getX1(), bubble->getY1(),
                       bubble->getX2(), bubble->getY2());
  } else {
    write<T::toBubble>(0, 0, 0, 0, 0, 0);
  }
  write<T::toPortAttributeDisplayStart>();
  write<T::toPortNameDisplay>(name.getBuffer(), getJustification(display->getJustification()),
                              display->getNameLocX(), display->getNameLocY(), getRotation(display->getRotation()));
  // The entry is keyed by the port, not by this display, because the end visit of the port closes
  // the element.
  startElement(port, true);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDDisplayAttrSymbolPort(LDDisplayAttrSymbolPort* display) {
  // Without a displayed port there is no open element for the pin number location to go into.
  if (!isPortDisplayed(display)) {
    writeEnabled = false;
    return getStatus();
  }
  return writeSymbolPortPropertyLoc(display);
}

LBStatus* LACSMSymbolWriter::writeSymbolPortPropertyLoc(LDDisplayAttrSymbolPort* display) {
  const LDPoint2D& location = display->getPinShape()->pinNumberLocation;
  write<T::toPortPropertyLocation>(kPinNumberName, location.getX(), location.getY());
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDPortReference(LDPortReference* port) {
  return endPort(port);
}
LBStatus* LACSMSymbolWriter::visitLDPortBundled(LDPortBundled* port) {
  return endPort(port);
}
LBStatus* LACSMSymbolWriter::visitLDPort(LDPort* port) {
  return endPort(port);
}

// A port that was not displayed wrote no start lines, so it gets no property lines and no end
// lines either. What follows a port is not the port's: the gate is open again.
LBStatus* LACSMSymbolWriter::endPort(LDPort* port) {
  // Opened before the early return, so that a hidden port does not silence the graphics after it.
  writeEnabled = true;
  if (!endElement(port)) return getStatus();
  // The properties must come before the two end lines, since they belong inside the attribute
  // display that the start visit opened; the inner element is closed first.
  writeSymbolPortProperty(port);
  write<T::toPortAttributeDisplayEnd>();
  write<T::toSymbolPortEnd>();
  return getStatus();
}

LBStatus* LACSMSymbolWriter::writeSymbolPortProperty(LDPort* port) {
  LBListOb* properties = port->getPropertyList();
  if (properties == nullptr) return getStatus();
  properties->initPosition(nullptr);
  while (LBObject* entry = properties->getNext(nullptr)) {
    // Entries that are not properties, and properties without a display, are passed over.
    auto* property = dynamic_cast<LDProperty*>(entry);
    if (property != nullptr && property->getDisplayAttr() != nullptr) {
      writeChunks(*property->getDisplayAttr(), PropertyForm::Port);
    }
  }
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitStartLDDisplayAttrProperty(LDDisplayAttrProperty* display) {
  auto* property = dynamic_cast<LDProperty*>(display->getParent());
  // A property without a value length or without a name gets no line.
  if (property == nullptr || property->getLength() == 0 || property->getName().isEmpty()) return getStatus();
  const LBTreeNode* owner = property->getParent();
  // The class name is searched, so every owner whose class has "Port" in its name is held back,
  // not just one kind of port.
  if (owner != nullptr && owner->getClassName()->find("Port", false) != -1) {
    // A port's properties are written when the port ends.
    auto* port = dynamic_cast<const LDPort*>(owner);
    if (port != nullptr && !port->isDisplayed(true)) writeEnabled = false;
    return getStatus();
  }
  writeChunks(*display, PropertyForm::Symbol);
  return getStatus();
}

LBStatus* LACSMSymbolWriter::visitLDDisplayAttrProperty(LDDisplayAttrProperty*) {
  writeEnabled = true;
  return getStatus();
}

// A value of up to 255 bytes is one line under the plain name; a longer one is cut into lines
// named name0, name1, ... of at most 255 bytes each, cut between characters, except
// "VALID_PACK_TYPE" of the symbol, which keeps its first part only.
void LACSMSymbolWriter::writeChunks(const LDDisplayAttrProperty& display, PropertyForm form) {
  // The cast is unchecked: whoever calls this must pass a display whose parent is a property.
  const auto* property = static_cast<const LDProperty*>(display.getParent());
  const int justification = justificationCode(getJustification(display.getJustification()));
  const LBString& name = property->getName();
  LBString value;
  property->getValue(value);
  // A text that stands for "no value" is written as an empty one. The loop below still runs once,
  // so the property keeps its line.
  if (isEmptyPropertyText(value, emptyProperty_)) value.empty();
  const bool symbolForm = form == PropertyForm::Symbol;
  const bool uncut = symbolForm && name.compareNoCase(kUncutProperty, false) == 0;

  LDPoint2D location;
  display.getLocation(location);
  int nameCode = 0;
  int valueCode = 0;
  LDUtil::getNameValueCssFromVisibility(display.getPropVisibility()->getTypeId(0), nameCode, valueCode, 0);
  const int color = getColor(display.getColor());
  const int height = textSize(display.getCharHeight());
  const int rotation = getRotation(display.getRotation());

  int counter = 0;
  // A view into `value`, so `value` must not change from here on; each part is copied out before
  // it is altered.
  const std::string_view text = value.view();
  // 600 ASCII bytes give the parts 0 to 255, 255 to 510 and 510 to 600, named with 0, 1 and 2. A
  // short or empty value ends in the first round.
  for (std::size_t from = 0;;) {
    const std::size_t end = partEnd(text, from);
    const bool last = end == text.size() || uncut;
    LBString chunkName(name);
    // The last part also needs a number when others came before it; only a value that fits in one
    // part, or an uncut one, keeps the plain name.
    if (!last || counter != 0) chunkName.format(kChunkName, name.getBuffer(), counter++);
    LBString chunk(text.substr(from, end - from));
    from = end;
    chunk.stripQuotes('"');
    if (symbolForm && display.isParameter()) chunk.append(kParameterSuffix);
    // Substituted after the cut, so that no placeholder is split between two lines. The name is
    // treated after numbering, so both forms of it pass through here.
    substituted(chunkName, kPropertySubstitutions);
    substituted(chunk, kPropertySubstitutions);
    if (symbolForm) {
      // Both forms pass the same values in the same order; only the template differs.
      write<T::toPropertyDisplay>(chunkName.getBuffer(), chunk.getBuffer(), justification, color, height, nameCode,
                                  valueCode, 0, 0, 0, 0, 0, location.getX(), location.getY(), rotation);
    } else {
      write<T::toPortPropertyDisplay>(chunkName.getBuffer(), chunk.getBuffer(), justification, color, height,
                                      nameCode, valueCode, 0, 0, 0, 0, 0, location.getX(), location.getY(),
                                      rotation);
    }
    if (last) return;
  }
}

// This visit and those below add no line to the output; they only hand back the status.
LBStatus* LACSMSymbolWriter::visitLDDisplayAttrSymbol(LDDisplayAttrSymbol*) {
  return getStatus();
}
LBStatus* LACSMSymbolWriter::visitLDEllipse(LDEllipse*) {
  return getStatus();
}
LBStatus* LACSMSymbolWriter::visitLDIEEEShape(LDIEEEShape*) {
  return getStatus();
}
LBStatus* LACSMSymbolWriter::visitLDPoint2D(LDPoint2D*) {
  return getStatus();
}
LBStatus* LACSMSymbolWriter::visitStartLDShape(LDShape*) {
  return getStatus();
}
LBStatus* LACSMSymbolWriter::visitLDShape(LDShape*) {
  return getStatus();
}
