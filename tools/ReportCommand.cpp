#include <cstdio>
#include <new>
#include <string>

#include "Commands.h"
#include "InputWalk.h"
#include "Interrupts.h"
#include "LASvgSymbolWriter.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

// The page loads nothing: the policy forbids every fetch, so a stray reference shows up as an error
// on the browser's console instead of a request. The drawings are JSON strings at the end of the
// page, each made into SVG only when its card comes near the window, and cards out of sight are not
// laid out: parsing 10,000 inert strings costs a fraction of parsing 10,000 SVG trees.
constexpr char kPageStart[] = R"(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>)";

constexpr char kPageHead[] = R"(</title>
<style>
body { margin: 0; font-family: sans-serif; background: #f4f4f4; color: #202020; }
header { position: sticky; top: 0; z-index: 1; background: #fff; border-bottom: 1px solid #ccc; padding: 8px 16px; }
header h1 { font-size: 18px; margin: 0 0 6px 0; }
header input[type=search] { width: 260px; font-size: 14px; }
#summary { margin-left: 12px; color: #555; font-size: 14px; }
main { display: grid; grid-template-columns: repeat(auto-fill, minmax(240px, 1fr)); gap: 12px; padding: 12px 16px; }
.card { background: #fff; border: 1px solid #ccc; border-radius: 4px; padding: 8px; content-visibility: auto; contain-intrinsic-size: auto 300px; }
.card.bad { border-color: #c03030; border-width: 2px; }
.card[hidden] { display: none; }
.drawing { height: 200px; display: flex; align-items: center; justify-content: center; }
.drawing svg { max-width: 100%; max-height: 200px; width: auto; height: auto; }
.card h2 { font-size: 14px; margin: 6px 0 2px 0; overflow-wrap: anywhere; }
.counts { font-size: 12px; color: #555; margin: 0; }
.problems { font-size: 12px; color: #a01010; margin: 4px 0 0 0; padding-left: 18px; }
</style>
</head>
<body>
<header>
<h1>)";

constexpr char kPageControls[] = R"(</h1>
<input id="filter" type="search" placeholder="Filter by name" aria-label="Filter by name">
<label><input id="only-problems" type="checkbox"> has problems</label>
<span id="summary"></span>
</header>
<main id="cards">
)";

constexpr char kDrawingsStart[] = R"(</main>
<script type="application/json" id="drawings">[)";

constexpr char kPageEnd[] = R"(]</script>
<script>
(function () {
  const drawings = JSON.parse(document.getElementById('drawings').textContent);
  const cards = Array.from(document.querySelectorAll('.card'));
  const filter = document.getElementById('filter');
  const onlyProblems = document.getElementById('only-problems');
  const summary = document.getElementById('summary');
  const bad = cards.filter(card => card.classList.contains('bad')).length;
  function draw(drawing) {
    const index = drawing.dataset.drawing;
    if (index !== undefined && !drawing.firstChild) drawing.innerHTML = drawings[Number(index)];
  }
  const observer = 'IntersectionObserver' in window ? new IntersectionObserver(entries => {
    for (const entry of entries) {
      if (entry.isIntersecting) { draw(entry.target); observer.unobserve(entry.target); }
    }
  }, { rootMargin: '600px' }) : null;
  for (const drawing of document.querySelectorAll('.drawing')) {
    if (observer) observer.observe(drawing); else draw(drawing);
  }
  function apply() {
    const text = filter.value.trim().toLowerCase();
    let shown = 0;
    for (const card of cards) {
      const visible = (!text || card.dataset.name.includes(text)) && (!onlyProblems.checked || card.classList.contains('bad'));
      card.hidden = !visible;
      if (visible) shown++;
    }
    summary.textContent = cards.length + ' symbols, ' + bad + ' with problems' +
        (shown === cards.length ? '' : ', ' + shown + ' shown');
  }
  filter.addEventListener('input', apply);
  onlyProblems.addEventListener('change', apply);
  apply();
})();
</script>
</body>
</html>
)";

std::string escaped(std::string_view text) {
  std::string out;
  LASvgSymbolWriter::appendEscaped(out, text);
  return out;
}

// A JSON string that may stand inside a <script> element: "</" is written "<\\/" and "<!" as
// "\\u003c!", so that no drawing can end the element or open a comment in it.
void appendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '<' && next == '/') {
      out += "<\\/";
      ++i;
    } else if (static_cast<unsigned char>(c) < 0x20 || (c == '<' && next == '!')) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned char>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  out += '"';
}

std::string lowerCase(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return text;
}

int countPorts(const LDSymbol& symbol) {
  int ports = 0;
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (dynamic_cast<const LDPort*>(symbol.getChildAt(i)) != nullptr) ++ports;
  }
  return ports;
}

std::string plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

// One card: a place for the drawing, the name, the counts and the problems by line. The drawing
// goes to `drawings`, whose entry `drawingIndex` it is.
std::string card(const InputFile& input, const LoadedSymbol& loaded, const LAImageCopier& images, int pinLength,
                 std::string& drawings, int& drawingIndex) {
  // Images were allowed or refused by the builder; what it let through is embedded.
  fs::path name = input.relative;
  name.replace_extension();
  std::string problems;
  if (!loaded.symbol) problems += "<li>cannot be read: " + escaped(loaded.readFailure) + "</li>";
  // As `check` tells them: severity, message with its details, and the problem's code.
  for (const LACssDiagnostic& diagnostic : loaded.diagnostics.list()) {
    const bool error = LACssProblemSeverity(diagnostic.problem) == LACssSeverity::Error;
    problems += "<li>" +
                (diagnostic.line > 0 ? "line " + std::to_string(diagnostic.line) + ": " : std::string()) +
                (error ? "error: " : "warning: ") + escaped(LACssDiagnosticText(diagnostic)) + " <code>[" +
                LACssProblemCode(diagnostic.problem) + "]</code></li>";
  }
  const bool bad = !problems.empty() || loaded.hasErrors;
  std::string html = std::string("<article class=\"card") + (bad ? " bad" : "") + "\" data-name=\"" +
                     escaped(lowerCase(name.string())) + "\">\n<div class=\"drawing\"";
  if (loaded.symbol) {
    if (drawingIndex > 0) drawings += ",\n";
    appendJsonString(drawings, LASvgSymbolWriter::symbolText(*loaded.symbol, images, nullptr, pinLength, true));
    html += " data-drawing=\"" + std::to_string(drawingIndex++) + "\"";
  }
  html += "></div>\n<h2>" + escaped(name.string()) + "</h2>\n";
  if (loaded.symbol) {
    html += "<p class=\"counts\">" + plural(countPorts(*loaded.symbol), "pin", "pins") + ", " +
            plural(loaded.symbol->getPropertyList()->getSize(), "property", "properties") + "</p>\n";
  }
  if (!problems.empty()) html += "<ol class=\"problems\">" + problems + "</ol>\n";
  html += "</article>\n";
  return html;
}

}  // namespace

ExitCode writeReport(const std::vector<fs::path>& arguments, const DrawOptions& options) {
  const fs::path& outputFile = options.output;
  const fs::path outputFolder = outputFile.has_parent_path() ? outputFile.parent_path() : fs::path(".");
  LBOutputFolder root = LBOutputFolder::open(outputFolder.c_str(), true);
  if (!root.isOpen()) {
    reportFailure(outputFolder, "cannot be created: " + root.failure());
    return kFailure;
  }
  OutputFolders folders(std::move(root));
  const LBOutputFolder& folder = folders.root();
  const InputList inputs = collectInputs(arguments, kSymbolInputs);
  ExitCode result = reportInputProblems(inputs);
  std::string title = "Quillmark report";
  // The folder's own name: the page may be passed on, the path it was made from need not be.
  if (arguments.size() == 1) {
    fs::path shown = arguments.front().lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();
    title += ": " + shown.filename().string();
  }
  std::string page = kPageStart + escaped(title) + kPageHead + escaped(title) + kPageControls;
  std::string drawings;
  int drawingCount = 0;
  for (const InputFile& input : inputs.files) {
    stopIfSignalled();
    LoadedSymbol loaded;
    try {
      loaded = loadSymbol(input, openInput(input), options.images);
      if (!loaded.symbol) {
        reportFailure(input.path, "cannot be read: " + loaded.readFailure);
        result = worse(result, kFailure);
      } else {
        reportDiagnostics(input.path, loaded.diagnostics);
        if (loaded.hasErrors) result = worse(result, kInputErrors);
      }
      // Images are embedded, read only from where the symbol may take them.
      page += card(input, loaded, options.images.copierFor(folder, input), options.pinLength, drawings, drawingCount);
    } catch (const std::bad_alloc&) {
      reportFailure(input.path, "not in the report: not enough memory");
      result = worse(result, kFailure);
    }
  }
  page.append(kDrawingsStart).append(drawings).append(kPageEnd);
  const std::string failure = writeFileAtomically({&folders, ""}, outputFile.filename().string(), page, outputFile);
  if (!failure.empty()) {
    reportFailure(outputFile, "cannot be written: " + failure);
    return kFailure;
  }
  return result;
}

}  // namespace quillmark::tool
