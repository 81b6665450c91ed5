#pragma once
// Value conventions the symbol writers share: text heights, style codes, justification codes, the
// empty-property placeholder and the display predicate of a pin.
#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "dovrin/dovrin.h"

namespace quillmark {

// Text heights of the formats are data-model heights times this factor; a height of 0 means 25.
constexpr double kTextSizeFactor = 1.145;
constexpr int kDefaultTextHeight = 25;
constexpr char kEmptyPropertyKey[] = "PropertyFile/UIConventions/EmptyProperty";

// Sums and products of values a host handed over, clamped to the 32-bit range of the output.
inline int clamped(std::int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

inline int textSize(int height) {
  return LDGraphic::round(height * kTextSizeFactor);
}

// Style 0 is written as -1, and so is a missing style: it reads back as the same style 0.
inline int styleCode(const LBLineStyle* style) {
  int value = style != nullptr ? style->getStyle() : 0;
  return value == 0 ? -1 : value;
}

// 1 for a centred justification ("C"), 2 for a right one ("R"), 0 for any other id.
inline int justificationCode(int justificationId) {
  if (justificationId == 'C') return 1;
  if (justificationId == 'R') return 2;
  return 0;
}

inline bool isPortDisplayed(const LDDisplayAttrSymbolPort* display) {
  auto* port = dynamic_cast<const LDPort*>(display->getParent());
  return port != nullptr && port->isDisplayed(true);
}

// The configured placeholder of an empty property value, its entries joined with "/".
inline LBString emptyPropertyText() {
  LBListString entries(true, false, false, 0);
  LDUtil::getFromGlobalData(&entries, kEmptyPropertyKey, false);
  return entries.getAsStr("/");
}

// Whether `value` is the placeholder, in any letter case. `placeholder` keeps it for one writer, so
// that it is looked up at the first property and not at every one.
inline bool isEmptyPropertyText(const LBString& value, std::optional<LBString>& placeholder) {
  if (!placeholder) placeholder = emptyPropertyText();
  return value.compareNoCase(placeholder->getBuffer(), false) == 0;
}

// The text of a writer's output as a file holds it: every entry followed by a line feed.
inline std::string joinedEntries(const LBListString& entries) {
  std::size_t size = 0;
  for (int i = 0; i < entries.getSize(); ++i) size += static_cast<std::size_t>(entries.getStringAt(i)->getLength()) + 1;
  std::string text;
  text.reserve(size);
  for (int i = 0; i < entries.getSize(); ++i) text.append(entries.getStringAt(i)->view()).append(1, '\n');
  return text;
}

}  // namespace quillmark
