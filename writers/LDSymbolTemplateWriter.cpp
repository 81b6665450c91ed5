#include "LDSymbolTemplateWriter.h"

#include <string>
#include <utility>

#include "LAXmlCharacter.h"

namespace {

using Text = LDXmlDtdSymbolTemplateText;

// The attributes each line takes, by declared position, in the order the template wants them.
using GraphicOrder = std::integer_sequence<int, 4, 2, 1, 3, 5, 6, 7, 8>;
using PropertyTemplateOrder = std::integer_sequence<int, 1, 2>;
using PropertyOrder = std::integer_sequence<int, 1, 2, 4, 3, 5, 6, 7, 8>;
using PinOrder = std::integer_sequence<int, 1, 2, 3, 4, 5, 6, 7, 8, 9>;
using PinPropertyOrder = std::integer_sequence<int, 1, 2, 4, 3, 5, 6, 7, 8>;
using PinTypeMapOrder = std::integer_sequence<int, 1, 3, 2>;

static_assert(GraphicOrder::size() == Text::kSymbolGraphicTemplateValues);
static_assert(PropertyTemplateOrder::size() == Text::kSymbolPropertyTemplateStartValues);
static_assert(PropertyOrder::size() == Text::kSymbolPropertyValues);
static_assert(PinOrder::size() == Text::kSymbolPinTemplateValues);
static_assert(PinPropertyOrder::size() == Text::kPinPropertyValues);
static_assert(PinTypeMapOrder::size() == Text::kPinTypeMapValues);

// What a CDATA section cannot carry as it stands, and what is written in its place: "]]>" and a
// carriage return close the section for a moment, so a parser reads them back unchanged.
struct Mend {
  std::string_view found;
  std::string_view written;
};
constexpr Mend kMends[] = {
    {"]]>", "]]]]><![CDATA[>"},
    {"\r", "]]>&#13;<![CDATA["},
};

// A value ready for its CDATA section: the attribute's text up to its first NUL byte (where a
// "%s" value ends), mended where it must be. Most values need nothing and are passed as they are.
class CdataValue {
 public:
  explicit CdataValue(const LBString* text) : raw_(text != nullptr ? text->getBuffer() : "") {
    std::string_view value(raw_);
    std::size_t clean = 0;
    while (clean < value.size() && value[clean] != ']' && value[clean] != '\r') {
      const quillmark::XmlCharacter character = quillmark::xmlCharacterAt(value, clean);
      if (!character.allowed) break;
      clean += character.length;
    }
    if (clean == value.size()) return;
    mended_.reserve(value.size() + 16);
    mended_.assign(value.substr(0, clean));
    for (std::size_t at = clean; at < value.size();) at += mendAt(value, at);
    raw_ = nullptr;
  }

  const char* c_str() const { return raw_ != nullptr ? raw_ : mended_.c_str(); }

 private:
  // Appends the character at `at`, mended when it must be, and answers how many bytes it took.
  std::size_t mendAt(std::string_view value, std::size_t at) {
    for (const Mend& mend : kMends) {
      if (value.substr(at, mend.found.size()) == mend.found) {
        mended_.append(mend.written);
        return mend.found.size();
      }
    }
    const quillmark::XmlCharacter character = quillmark::xmlCharacterAt(value, at);
    mended_.append(character.allowed ? value.substr(at, character.length) : quillmark::kReplacementCharacter);
    return character.length;
  }

  const char* raw_;
  std::string mended_;
};

// Formats the line with the object's attributes in the order given; the values live until the
// line is formatted.
template <int... Position>
void formatLine(LBString& line, const char* format, const LDTemplateObject& object,
                std::integer_sequence<int, Position...>) {
  line.format(format, CdataValue(object.getText(Position)).c_str()...);
}

}  // namespace

LB_DEFINE_CLASS_NAME(LDSymbolTemplateWriter, LDTemplateObjectVisitor)

LDSymbolTemplateWriter::LDSymbolTemplateWriter(LBStatus* status, LBListString* list)
    : LDTemplateObjectVisitor(status, list),
      symbolStrList(std::make_unique<LBListString>(true, false, false, 0)) {}

LDSymbolTemplateWriter::~LDSymbolTemplateWriter() = default;

LBString& LDSymbolTemplateWriter::newEntry() {
  // The output list owns every entry from here on.
  currentLine = new LBString();
  symbolStrList->add(currentLine);
  return *currentLine;
}

// A template without values holds no "%" (the template library checks that), so it stands as the
// line itself.
LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolTemplate(LDSymbolTemplate*) {
  newEntry() = templateText.toSymbolTemplateStart();
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitLDSymbolTemplate(LDSymbolTemplate*) {
  newEntry() = templateText.toSymbolTemplateEnd();
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolGraphicTemplate(LDSymbolGraphicTemplate* object) {
  formatLine(newEntry(), templateText.toSymbolGraphicTemplate(), *object, GraphicOrder());
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPropertyTemplate(LDSymbolPropertyTemplate* object) {
  object->getText(1)->trim();
  object->getText(2)->trim();
  formatLine(newEntry(), templateText.toSymbolPropertyTemplateStart(), *object, PropertyTemplateOrder());
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitLDSymbolPropertyTemplate(LDSymbolPropertyTemplate*) {
  newEntry() = templateText.toSymbolPropertyTemplateEnd();
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPropertyTemplateData(
    LDSymbolPropertyTemplateData* object) {
  formatLine(newEntry(), templateText.toSymbolProperty(), *object, PropertyOrder());
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPinTemplate(LDSymbolPinTemplate* object) {
  formatLine(newEntry(), templateText.toSymbolPinTemplate(), *object, PinOrder());
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPinPropertyTemplate(LDSymbolPinPropertyTemplate* object) {
  newEntry() = templateText.toSymbolPinPropertyTemplateStart();
  std::vector<ListStep> steps;
  addListSteps(steps, object->getPinPropertyList(), templateText.toPinPropertyListStart(),
               templateText.toPinPropertyListEnd());
  addListSteps(steps, object->getPinTypeMappingList(), templateText.toPinTypeMapStart(),
               templateText.toPinTypeMapEnd());
  writeSteps(steps);
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitLDSymbolPinPropertyTemplate(LDSymbolPinPropertyTemplate*) {
  newEntry() = templateText.toSymbolPinPropertyTemplateEnd();
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPinPropertyTemplateData(
    LDSymbolPinPropertyTemplateData* object) {
  formatLine(newEntry(), templateText.toPinProperty(), *object, PinPropertyOrder());
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::visitStartLDSymbolPinTypeMapping(LDSymbolPinTypeMapping* object) {
  formatLine(newEntry(), templateText.toPinTypeMap(), *object, PinTypeMapOrder());
  return getStatus();
}

// These objects were written whole when they were entered.
LBStatus* LDSymbolTemplateWriter::visitLDSymbolGraphicTemplate(LDSymbolGraphicTemplate*) {
  return getStatus();
}
LBStatus* LDSymbolTemplateWriter::visitLDSymbolPropertyTemplateData(LDSymbolPropertyTemplateData*) {
  return getStatus();
}
LBStatus* LDSymbolTemplateWriter::visitLDSymbolPinTemplate(LDSymbolPinTemplate*) {
  return getStatus();
}
LBStatus* LDSymbolTemplateWriter::visitLDSymbolPinPropertyTemplateData(LDSymbolPinPropertyTemplateData*) {
  return getStatus();
}
LBStatus* LDSymbolTemplateWriter::visitLDSymbolPinTypeMapping(LDSymbolPinTypeMapping*) {
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::writePinPropertyList(LBListOb* list) {
  std::vector<ListStep> steps;
  addListSteps(steps, list, templateText.toPinPropertyListStart(), templateText.toPinPropertyListEnd());
  writeSteps(steps);
  return getStatus();
}

LBStatus* LDSymbolTemplateWriter::writePinTypeMapping(LBListOb* list) {
  std::vector<ListStep> steps;
  addListSteps(steps, list, templateText.toPinTypeMapStart(), templateText.toPinTypeMapEnd());
  writeSteps(steps);
  return getStatus();
}

void LDSymbolTemplateWriter::addListSteps(std::vector<ListStep>& steps, LBListOb* list, const char* start,
                                          const char* end) {
  steps.push_back({nullptr, start, false});
  if (list != nullptr) {
    for (int i = 0; i < list->getSize(); ++i) {
      if (auto* object = dynamic_cast<LDTemplateObject*>(list->getAt(i))) steps.push_back({object, nullptr, false});
    }
  }
  steps.push_back({nullptr, end, false});
}

// The steps left are a stack, the next one last. Entering an object puts its leaving and its
// children on the stack before its start visit, which puts a pin property template's lists on top:
// they are written first, then the children, then the end visit.
void LDSymbolTemplateWriter::writeSteps(const std::vector<ListStep>& steps) {
  if (pendingSteps != nullptr) {
    pendingSteps->insert(pendingSteps->end(), steps.rbegin(), steps.rend());
    return;
  }
  std::vector<ListStep> pending(steps.rbegin(), steps.rend());
  pendingSteps = &pending;
  struct Done {
    std::vector<ListStep>*& steps;
    ~Done() { steps = nullptr; }
  } done{pendingSteps};
  while (!pending.empty()) {
    const ListStep step = pending.back();
    pending.pop_back();
    if (step.line != nullptr) {
      newEntry() = step.line;
    } else if (step.leave) {
      step.object->acceptEnd(this);
    } else {
      pending.push_back({step.object, nullptr, true});
      for (int i = step.object->getChildCount() - 1; i >= 0; --i) {
        if (auto* child = dynamic_cast<LDTemplateObject*>(step.object->getChildAt(i)))
          pending.push_back({child, nullptr, false});
      }
      step.object->acceptStart(this);
    }
  }
}
