/*
 * Turns each record that the CSS reader delivers into one line of readable text, and notes the
 * reader's problems along the way. A record callback formats its record while it still exists and
 * passes the text with its row letter to onRecord. Formatting goes through a small builder that
 * joins "name=value" fields, except for bubble groups, which write their member list directly.
 * Problems take a separate path: the naming, saturation and row error hooks add entries to
 * diagnostics under the current line number.
 */
#include "LACssRecordText.h"

#include <charconv>
#include <cstdio>

namespace {

// Builds "name=value" fields separated by blanks.
class Fields {
 public:
  // The overload is chosen by the field's type. An int fits long long, bool and double equally
  // well, so the call would be ambiguous; this is why callers cast such fields to long long. A
  // bare char pointer would silently select the bool overload.
  Fields& add(const char* name, long long value) { return field(name, std::to_string(value)); }
  Fields& add(const char* name, bool value) { return field(name, value ? "1" : "0"); }
  Fields& add(const char* name, double value) {
    char buffer[64];
    // Gives the shortest digits that read back as the same double, whatever the locale: 90.0
    // becomes "90", 0.1 becomes "0.1". No terminator is written, so the string must end at
    // result.ptr.
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return field(name, std::string(buffer, result.ptr));
  }
  Fields& add(const char* name, const LACssCoordinate& point) {
    std::string text = "(";
    text.append(std::to_string(point.x)).append(",").append(std::to_string(point.y)).append(")");
    return field(name, text);
  }
  // Only text from the file is quoted; numbers and points cannot contain a blank or a quote.
  Fields& add(const char* name, const LBString& text) { return field(name, LACssQuoted(text.view())); }
  std::string str() const { return text_; }

 private:
  Fields& field(const char* name, const std::string& value) {
    if (!text_.empty()) text_ += ' ';
    text_.append(name).append("=").append(value);
    return *this;
  }
  std::string text_;
};

// Thin and thick lines yield identical text, so only the row letter given to onRecord tells them
// apart.
template <class Line>
std::string lineText(const Line& line) {
  return Fields()
      .add("start", line.startPoint)
      .add("end", line.endPoint)
      .add("style", static_cast<long long>(line.lineStyle))
      .add("color", static_cast<long long>(line.color))
      .str();
}

template <class Text>
Fields textFields(const Text& text) {
  Fields fields;
  fields.add("location", text.location)
      .add("rotation", text.rotation)
      .add("param4", text.param4)
      .add("charHeight", static_cast<long long>(text.charHeight))
      .add("param6", static_cast<long long>(text.param6))
      .add("param7", static_cast<long long>(text.param7))
      .add("justification", static_cast<long long>(text.justification))
      .add("param9", static_cast<long long>(text.param9))
      .add("textLength", static_cast<long long>(text.textLength))
      .add("color", static_cast<long long>(text.color))
      .add("text", text.text);
  return fields;
}

// Shared by body and pin properties, which again differ only in their row letter, P or X.
template <class Property>
std::string propertyText(const Property& property) {
  return Fields()
      .add("name", property.name)
      .add("value", property.value)
      .add("location", property.location)
      .add("rotation", property.rotation)
      .add("param6", property.param6)
      .add("charHeight", static_cast<long long>(property.charHeight))
      .add("param8", static_cast<long long>(property.param8))
      .add("param9", static_cast<long long>(property.param9))
      .add("justification", static_cast<long long>(property.justification))
      .add("param11", static_cast<long long>(property.param11))
      .add("nameVisible", property.nameVisible)
      .add("valueVisible", property.valueVisible)
      .add("param14", property.param14)
      .add("color", static_cast<long long>(property.color))
      .str();
}

}  // namespace

// Keeps a value on one line and its end recognisable: a"b becomes "a\"b" and a tab becomes \x09.
// Backslashes are doubled, so a literal \x09 in the text cannot be mistaken for an escaped tab.
// Empty text gives a pair of quotes.
std::string LACssQuoted(std::string_view text) {
  std::string quoted = "\"";
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would be negative and pass the test for control
    // characters. As unsigned they are copied unchanged, which keeps UTF-8 text intact.
    auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", byte);
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "\"";
}

std::string LACssRecordText(const LACssThinLine& line) {
  return lineText(line);
}
std::string LACssRecordText(const LACssThickLine& line) {
  return lineText(line);
}

std::string LACssRecordText(const LACssArc& arc) {
  return Fields()
      .add("center", arc.center)
      .add("radius", static_cast<long long>(arc.radius))
      .add("start", arc.startAngle)
      .add("end", arc.endAngle)
      .add("color", static_cast<long long>(arc.color))
      .str();
}

std::string LACssRecordText(const LACssText& text) {
  return textFields(text).str();
}
std::string LACssRecordText(const LACssImage& image) {
  // Images and texts both arrive under the letter T; this prefix distinguishes them.
  return "image " + textFields(image).str();
}

std::string LACssRecordText(const LACssConnection& connection) {
  return Fields()
      .add("hotSpot", connection.hotSpot)
      .add("name", connection.name)
      .add("nameLocation", connection.nameLocation)
      .add("bubbleable", connection.bubbleable)
      .add("bubbled", connection.bubbled)
      .add("bubbleStart", connection.bubbleLineStart)
      .add("bubbleEnd", connection.bubbleLineEnd)
      .add("filled", connection.filled)
      .add("height", static_cast<long long>(connection.height))
      .add("rotation", static_cast<long long>(connection.rotation))
      .add("justification", connection.justification)
      .str();
}

std::string LACssRecordText(const LACssBodyProp& property) {
  return propertyText(property);
}
std::string LACssRecordText(const LACssPinProp& property) {
  return propertyText(property);
}

std::string LACssRecordText(const LACssBubbleGroup& group) {
  std::string members;
  for (int i = 0; i < group.members.getSize(); ++i) {
    if (i > 0) members += ',';
    // The cast is unchecked and relies on every member being an LBString. A null member is written
    // as "", just like an empty one, so the positions of the others are kept.
    const auto* member = static_cast<const LBString*>(group.members.getAt(i));
    members += LACssQuoted(member != nullptr ? member->view() : std::string_view());
  }
  return "members=" + members;
}

LACssRecordLister::~LACssRecordLister() = default;

void LACssRecordLister::onArc(LACssArc* arc) {
  onRecord('A', LACssRecordText(*arc));
}
void LACssRecordLister::onBodyProp(LACssBodyProp* property) {
  onRecord('P', LACssRecordText(*property));
}
void LACssRecordLister::onBubbleGroup(LACssBubbleGroup* group) {
  onRecord('B', LACssRecordText(*group));
}
void LACssRecordLister::onConnection(LACssConnection* connection) {
  onRecord('C', LACssRecordText(*connection));
}
void LACssRecordLister::onPinProp(LACssPinProp* property) {
  onRecord('X', LACssRecordText(*property));
}
void LACssRecordLister::onText(LACssText* text) {
  onRecord('T', LACssRecordText(*text));
}
void LACssRecordLister::onThickLine(LACssThickLine* line) {
  onRecord('M', LACssRecordText(*line));
}
void LACssRecordLister::onThinLine(LACssThinLine* line) {
  onRecord('L', LACssRecordText(*line));
}
void LACssRecordLister::onImage(LACssImage* image) {
  onRecord('T', LACssRecordText(*image));
}
void LACssRecordLister::onReserved1(LBObject*) {}
void LACssRecordLister::onReserved2(LBObject*) {}
void LACssRecordLister::onReserved3(LBObject*) {}
void LACssRecordLister::onReserved4(LBObject*) {}
void LACssRecordLister::onReserved5(LBObject*) {}

LBString* LACssRecordLister::getObjectName(LBString* line, LBString* name) {
  // The base must run first, because it fills in the name; a name still empty afterwards marks a
  // line of no known row type.
  LACssParser::getObjectName(line, name);
  if (name != nullptr && name->isEmpty()) diagnostics.note(lineNumber, LACssProblem::UnknownRow);
  return name;
}

void LACssRecordLister::onNumberSaturated() {
  // The column names are available only during this call. The note precedes the row's record,
  // which is still delivered with the limited values.
  diagnostics.note(lineNumber, LACssProblem::SaturatedNumber, getSaturatedColumns());
}

bool LACssRecordLister::onErrorParsingRow() {
  diagnostics.noteRowError(getRowError(), lineNumber);
  // The base sets hasErrors. The row is not delivered, so the diagnostic is its only trace here.
  return LACssParser::onErrorParsingRow();
}
