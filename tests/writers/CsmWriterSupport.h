#pragma once
// The CSM writer run over small symbols, every output checked with libexpat, and the expected
// lines of the vocabulary built from their values.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "LACSMSymbolWriter.h"
#include "VellumWriterSupport.h"
#include "XmlCheck.h"

namespace csm_test {

using vellum_test::Rows;

struct Written {
  Rows lines;
  bool complete;
  std::string loss;
};

// Every line the writer made for the symbol; the joined lines must be one well-formed document.
inline Written writeCsm(LDSymbol& symbol, const std::string& folder = "no-such-output-folder") {
  LBStatus status;
  LACSMSymbolWriter writer(&status, nullptr, folder.c_str());
  symbol.accept(&writer);
  Written written{{}, writer.getCsmFunctionalityStatus(), writer.getCsmFunctionalityLoss().str()};
  LBListString* list = writer.getSymbolStrList();
  for (int i = 0; i < list->getSize(); ++i) written.lines.push_back(list->getStringAt(i)->str());
  EXPECT_EQ(xmlProblem(joinedLines(*list)), "");
  return written;
}

// The lines between the header and the symbol end.
inline Rows bodyOf(const Written& written) {
  return written.lines.size() < 3 ? Rows{} : Rows(written.lines.begin() + 2, written.lines.end() - 1);
}

// A symbol's body lines and its functionality status: `loss` is what cleared it, "" when it holds.
struct StatusCase {
  const char* name;
  std::function<void(LDSymbol&)> build;
  Rows expected;
  const char* loss;
};

inline void expectStatusCases(const std::vector<StatusCase>& cases) {
  for (const StatusCase& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("status");
    c.build(symbol);
    Written written = writeCsm(symbol);
    EXPECT_EQ(bodyOf(written), c.expected);
    EXPECT_EQ(written.complete, *c.loss == '\0');
    EXPECT_EQ(written.loss, c.loss);
  }
}

constexpr char kSymbolStart[] = "<symbol format=\"CSM\" version=\"1\">";
constexpr char kSymbolEnd[] = "</symbol>";

// The lines between the header and the symbol end; the three frame lines are checked.
inline Rows csmBody(LDSymbol& symbol, const std::string& folder = "no-such-output-folder") {
  Rows lines = writeCsm(symbol, folder).lines;
  if (lines.size() < 3 || lines[0] != kSymbolStart || lines[1].rfind("<header>", 0) != 0 ||
      lines.back() != kSymbolEnd) {
    ADD_FAILURE() << "the lines lack their symbol start, header or end";
    return lines;
  }
  return Rows(lines.begin() + 2, lines.end() - 1);
}

inline std::string cdata(const std::string& text) {
  return "<![CDATA[" + text + "]]>";
}

inline std::string header(const std::string& name, int x1, int y1, int x2, int y2) {
  return "<header><name>" + cdata(name) + "</name><outline x1=\"" + std::to_string(x1) + "\" y1=\"" +
         std::to_string(y1) + "\" x2=\"" + std::to_string(x2) + "\" y2=\"" + std::to_string(y2) + "\"/></header>";
}

inline std::string lineXml(int x1, int y1, int x2, int y2, int style = -1, int color = 0, int width = 0,
                           int id = 0) {
  return "<line x1=\"" + std::to_string(x1) + "\" y1=\"" + std::to_string(y1) + "\" x2=\"" + std::to_string(x2) +
         "\" y2=\"" + std::to_string(y2) + "\" style=\"" + std::to_string(style) + "\" color=\"" +
         std::to_string(color) + "\" width=\"" + std::to_string(width) + "\" reserved=\"0\" id=\"" +
         std::to_string(id) + "\"/>";
}

struct PropertyDisplay {
  int justification = 0;
  int color = 0;
  int height = 0;
  int nameShown = 1;
  int valueShown = 1;
  int x = 10;
  int y = 20;
  int rotation = 0;
};

// A property line; by default that of a display at (10, 20) with no other display values set.
inline std::string propertyXml(const std::string& name, const std::string& value, const PropertyDisplay& d = {}) {
  return "<property><name>" + cdata(name) + "</name><value>" + cdata(value) + "</value><display justification=\"" +
         std::to_string(d.justification) + "\" color=\"" + std::to_string(d.color) + "\" height=\"" +
         std::to_string(d.height) + "\" name-shown=\"" + std::to_string(d.nameShown) + "\" value-shown=\"" +
         std::to_string(d.valueShown) + "\" reserved=\"0 0 0 0 0\" x=\"" + std::to_string(d.x) + "\" y=\"" +
         std::to_string(d.y) + "\" rotation=\"" + std::to_string(d.rotation) + "\"/></property>";
}

inline std::string shapeRef(const std::string& name, const std::string& file) {
  return "<shape-ref><name>" + cdata(name) + "</name><file>" + cdata(file) +
         "</file><reserved values=\"1 1\"/></shape-ref>";
}

}  // namespace csm_test
