#pragma once
// Symbols built in a few calls, and the writer run over them, for the tests of LAVellumSymbolWriter.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "LAVellumSymbolWriter.h"
#include "TempDir.h"
#include "dovrin/dovrin.h"

namespace vellum_test {

using Rows = std::vector<std::string>;

// Every entry the writer made for the symbol, in order.
inline Rows writeRows(LDSymbol& symbol, const std::string& folder) {
  LBStatus status;
  LAVellumSymbolWriter writer(&status, nullptr, folder.c_str());
  symbol.accept(&writer);
  Rows rows;
  LBListString* list = writer.getSymbolStrList();
  for (int i = 0; i < list->getSize(); ++i) rows.push_back(list->getStringAt(i)->str());
  return rows;
}

// The entries between the outline row and the final line feed; both frame entries are checked.
inline Rows bodyRows(LDSymbol& symbol, const std::string& folder = "no-such-output-folder") {
  Rows rows = writeRows(symbol, folder);
  if (rows.size() < 2 || rows.front().rfind("P \"QVX_LMAN_SYM_OUTLINE\"", 0) != 0 || rows.back() != "\n") {
    ADD_FAILURE() << "the rows lack their outline row or their final line feed";
    return rows;
  }
  return Rows(rows.begin() + 1, rows.end() - 1);
}

// A type object whose slot 1 holds an id that its constructors do not offer, such as 45 degrees.
template <class Type>
Type* withId(int id) {
  auto* type = new Type();
  type->setTypeId(1, id, nullptr);
  return type;
}

template <class Child>
Child* add(LDDbObject& parent, Child* child) {
  parent.addChild(child);
  return child;
}

inline LDLine2D* line(int x1, int y1, int x2, int y2) {
  return new LDLine2D(x1, y1, x2, y2);
}

template <class Figure>
Figure* figure(std::initializer_list<std::pair<int, int>> points) {
  auto* result = new Figure();
  for (auto [x, y] : points) result->add(new LDPoint2D(x, y));
  return result;
}

inline LDPortReference* addPort(LDSymbol& symbol, const char* name, bool displayed) {
  auto* port = add(symbol, new LDPortReference(name));
  port->setDisplayed(displayed);
  return port;
}

// A displayed property at (10, 20) with no other display values set.
inline LDDisplayAttrProperty* addProperty(LDDbObject& owner, const char* name, const std::string& value) {
  auto* property = new LDProperty(name, value.c_str());
  auto* display = new LDDisplayAttrProperty();
  display->setLocation(10, 20);
  property->setDisplayAttr(display);
  owner.addProperty(property);
  return display;
}

// A value of that many letters in which every run of 255 differs from the next.
inline std::string valueOfLength(int length) {
  std::string value;
  for (int i = 0; i < length; ++i) value += static_cast<char>('a' + (i / 255 + i) % 26);
  return value;
}

// Sets the empty-property placeholder for one test and removes it afterwards.
class ScopedEmptyProperty {
 public:
  explicit ScopedEmptyProperty(const std::vector<std::string>& entries) {
    LDUtil::setGlobalData(kKey, entries);
  }
  ScopedEmptyProperty(const ScopedEmptyProperty&) = delete;
  ScopedEmptyProperty& operator=(const ScopedEmptyProperty&) = delete;
  ~ScopedEmptyProperty() { LDUtil::setGlobalData(kKey, {}); }

 private:
  static constexpr const char* kKey = "PropertyFile/UIConventions/EmptyProperty";
};

}  // namespace vellum_test
