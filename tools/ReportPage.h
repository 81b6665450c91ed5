#pragma once
// The pieces a report page is made of, each on its own so that pages of any grouping can be put
// together from them: the page's start (head, style, controls and the drawing viewer), one card
// per symbol, the drawings as JSON strings, and the page's end with its script.
#include <string>
#include <string_view>
#include <vector>

namespace quillmark::tool {

struct ReportProblem {
  int line = 0;  // 0: of the whole file
  bool error = true;
  std::string message;
  std::string code;
};

struct ReportCard {
  std::string name;
  bool read = false;  // whether the file gave a symbol, whose counts follow
  int pins = 0;
  int properties = 0;
  std::vector<ReportProblem> problems;
  int drawing = -1;  // the index of its drawing among the page's, or -1 for none
};

// Everything before the first card; `title` is the page's title and heading.
std::string reportPageStart(std::string_view title);
// One card: a place for the drawing, the name, the counts, the problems by severity and line. A
// card's data attributes are what the page's filter reads.
std::string reportCardHtml(const ReportCard& card);
// Appends a drawing to the page's drawings (a JSON array's entries, without its brackets); its
// index is the number of drawings appended before it.
void appendReportDrawing(std::string& drawings, std::string_view svg, bool first);
// Everything after the last card: the drawings and the script.
std::string reportPageEnd(std::string_view drawings);

}  // namespace quillmark::tool
