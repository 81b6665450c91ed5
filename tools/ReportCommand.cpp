#include <optional>
#include <set>
#include <string>

#include "Commands.h"
#include "Drawing.h"
#include "InputWalk.h"
#include "LAImageEmbedding.h"
#include "LASvgSymbolWriter.h"
#include "ProblemRules.h"
#include "ReportPage.h"
#include "StandardStreams.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

int countPorts(const LDSymbol& symbol) {
  int ports = 0;
  for (int i = 0; i < symbol.getChildCount(); ++i) {
    if (symbol.isChildKindOf(i, "LDPort")) ++ports;
  }
  return ports;
}

// A card's problems as the messages tell them (severity, message with its details, code), leaving
// out what they leave out.
void addCardProblems(ReportCard& card, const std::vector<LACssDiagnostic>& problems) {
  for (const LACssProblemGroup& group : LACssGroupProblems(problems)) {
    if (problemRules().ignores(group.problem)) continue;
    card.problems.push_back({group.lines.empty() ? 0 : group.lines.front(),
                             LACssProblemSeverity(group.problem) == LACssSeverity::Error, LACssGroupText(group),
                             LACssProblemCode(group.problem)});
  }
}

// What a card is, for the counts of its page: a symbol's card with errors, with warnings or with
// neither, or the card of a library's own problems.
constexpr char kCardWithErrors = 'e';
constexpr char kCardWithWarnings = 'w';
constexpr char kCardClean = 'c';
constexpr char kLibraryCard = 'l';

void addCard(const ReportCard& card, std::string drawn, char kind, FileReport& report) {
  if (kind == kCardClean) {
    for (const ReportProblem& problem : card.problems) {
      kind = problem.error ? kCardWithErrors : kind == kCardWithErrors ? kind : kCardWithWarnings;
    }
  }
  report.pieces.push_back(reportCardHtml(card));
  report.pieces.push_back(std::move(drawn));
  report.pieces.push_back(std::string(1, kind));
}

// The job of one input: its problems told, and a card and drawing made for each of its symbols (the
// report's pieces: per card its HTML, its drawing as a JSON string or nothing, and its kind). A
// library's problems as a whole, and a file that cannot be read, get a card of the file.
void makeCards(const InputFile& input, const DrawOptions& options, const Drawing& drawing, bool folderName,
               const LAImageCopier& images, FileReport& report) {
  const bool library = importFormatOf(input) == LAImportFormat::Kicad;
  fs::path name = folderName ? input.relative.filename() : input.relative;
  name.replace_extension();
  const InputRead read = readSymbols(input, openInput(input), options.images, report, [&](InputSymbol& symbol) {
    ReportCard card;
    if (input.isStandardInput()) {
      card.name = symbolNameOf(input);
    } else if (library) {
      card.name = folderName ? symbol.name : (name / symbol.name).generic_string();
    } else {
      card.name = name.generic_string();
    }
    addCardProblems(card, symbol.problems);
    // Images were allowed or refused by the builder; what it let through is embedded, read again
    // only from where the symbol may take them.
    LASvgSymbolWriter::Options svgOptions = drawing.svgOptions(true);
    svgOptions.images = &images;
    std::string drawn;
    appendReportDrawing(drawn, LASvgSymbolWriter::symbolText(*symbol.symbol, "", svgOptions), true);
    card.drawing = true;
    card.read = true;
    card.pins = countPorts(*symbol.symbol);
    card.properties = symbol.symbol->getPropertyList()->getSize();
    addCard(card, std::move(drawn), kCardClean, report);
  });
  if (read.read && read.rest.empty()) return;
  ReportCard card;
  card.name = input.isStandardInput() ? symbolNameOf(input)
              : library || read.symbols > 0 ? (folderName ? input.relative.filename() : input.relative).generic_string()
                                            : name.generic_string();
  if (!read.read && !problemRules().ignores(LACssProblem::Unreadable)) {
    card.problems.push_back(
        {0, true, "cannot be read: " + read.readFailure, LACssProblemCode(LACssProblem::Unreadable)});
  }
  addCardProblems(card, read.rest);
  // A file that gave no symbol has this card for its symbol; a library's problems a card of its own.
  addCard(card, std::string(), read.symbols > 0 || library ? kLibraryCard : kCardClean, report);
}

// The pages of a report, written in input order as the cards come: each page grows card by card in
// a temporary file (or on standard output), with its drawings in blocks after their cards, so that
// what is held stays small however large the library. With an index, a page per folder: the page
// of a folder below the one given has the folder's place there ("Device.html", "a/b.html"), the
// folder given its own name; the index lists them. Without, one page of every card.
class ReportPages {
 public:
  // Pages with an index in `folders`, or one page named `single` there, or on standard output
  // when `folders` is null.
  ReportPages(OutputFolders* folders, std::string single, std::string title)
      : folders_(folders), single_(std::move(single)), title_(std::move(title)) {
    taken_.insert("index.html");
  }

  // A KiCad library has a page of its own, named as its folder of drawings is, beside the page of
  // the folder it lies in; on one page, its cards are among the others.
  void add(const InputFile& input, FileReport& report) {
    const fs::path group = input.isStandardInput() ? fs::path("-") : input.path.parent_path();
    const bool pagePerFolder = folders_ != nullptr && single_.empty();
    const bool library = pagePerFolder && importFormatOf(input) == LAImportFormat::Kicad;
    if (pagePerFolder && ((page_ && group != page_->group) || (library_ && group != library_->group))) {
      endPage(page_);
      endPage(library_);
    }
    std::optional<Page>& into = library ? library_ : page_;
    if (library) endPage(library_);
    if (!into) startPage(into, input, group, library);
    Page& page = *into;
    for (std::size_t at = 0; at + 2 < report.pieces.size(); at += 3) {
      write(page, report.pieces[at]);
      const std::string& drawn = report.pieces[at + 1];
      if (!drawn.empty()) {
        page.drawings.append(page.drawingsInBlock == 0 ? "" : ",\n").append(drawn);
        ++page.drawingsInBlock;
      }
      // Blocks of drawings keep the page's memory small and its parse quick.
      if (page.drawingsInBlock >= kDrawingsInBlock || page.drawings.size() >= kBlockBytes) endBlock(page);
      const char kind = report.pieces[at + 2].front();
      if (kind == kLibraryCard) continue;
      ReportLibrary& counts = page.library;
      ++counts.symbols;
      counts.withErrors += kind == kCardWithErrors ? 1 : 0;
      counts.withWarnings += kind == kCardWithWarnings ? 1 : 0;
    }
    report.pieces.clear();
    page.library.errors += report.errors;
    page.library.warnings += report.warnings;
  }

  // Ends the last page, writes the index, and hands every page to `report` to be published.
  void finish(FileReport& report) {
    // One page is written even without a card; a page per folder needs a folder.
    if (!page_ && !library_ && (folders_ == nullptr || !single_.empty())) startPage(page_, InputFile{}, fs::path(), false);
    endPage(page_);
    endPage(library_);
    if (single_.empty() && folders_ != nullptr) {
      const fs::path shown = fs::path(folders_->root().path()) / "index.html";
      PreparedFile index =
          PreparedFile::write({folders_, fs::path()}, "index.html", reportIndexHtml(title_, libraries_), shown);
      written_.push_back(std::move(index));
    }
    for (PreparedFile& file : written_) {
      if (!file.failure().empty()) {
        report.problem(file.target(), LACssProblem::NotWritten, "cannot be written: " + file.failure());
      } else {
        report.addOutput(std::move(file));
      }
    }
    written_.clear();
  }

 private:
  static constexpr std::size_t kDrawingsInBlock = 256;
  static constexpr std::size_t kBlockBytes = 4 << 20;
  static constexpr std::size_t kPiece = 64 << 10;

  struct Page {
    fs::path group;
    ReportLibrary library;
    std::optional<PreparedFile> file;  // none: standard output
    std::string pending;               // written in pieces of about kPiece
    std::string drawings;
    std::size_t drawingsInBlock = 0;
    std::size_t listed = 0;  // its row in the index, when it has one
  };

  // A name no page has yet: the name itself, else with -2, -3, … before ".html".
  std::string freeName(const std::string& name) {
    std::string file = name + ".html";
    for (int n = 2; !taken_.insert(file).second; ++n) file = name + "-" + std::to_string(n) + ".html";
    return file;
  }

  void startPage(std::optional<Page>& into, const InputFile& input, const fs::path& group, bool library) {
    into.emplace();
    Page& page = *into;
    page.group = group;
    std::string title = title_;
    std::string indexLink;
    fs::path relative;
    if (folders_ != nullptr && !single_.empty()) {
      relative = single_;
    } else if (folders_ != nullptr) {
      std::string name;
      if (input.isStandardInput()) {
        name = "stdin";
      } else if (library) {
        name = (input.relative.parent_path() / input.relative.stem()).generic_string();
      } else if (!input.named && !input.relative.parent_path().empty()) {
        name = input.relative.parent_path().generic_string();
      } else {
        name = folderNameOf(input.path.parent_path());
      }
      relative = freeName(name);
      title = "Quillmark report: " + name;
      page.library.name = name;
      std::string href;
      for (const fs::path& component : relative) href.append(href.empty() ? "" : "/").append(percentEncoded(component.native()));
      page.library.href = href;
      for (auto depth = std::distance(relative.begin(), relative.end()); depth > 1; --depth) indexLink += "../";
      indexLink += "index.html";
      // The index lists the pages in the order they start.
      page.listed = libraries_.size();
      libraries_.push_back(page.library);
    }
    if (folders_ != nullptr) {
      // The page's folder is made first; a failure to make it is the page's failure to be written.
      const fs::path folder = relative.parent_path();
      folders_->get(folder, true);
      const fs::path shown = fs::path(folders_->root().path()) / relative;
      page.file.emplace(PreparedFile::start({folders_, folder}, relative.filename().string(), shown));
    }
    write(page, reportPageStart(title, indexLink));
  }

  void write(Page& page, std::string_view text) {
    if (!page.file) {
      writeOut(text);
      return;
    }
    page.pending.append(text);
    if (page.pending.size() >= kPiece) {
      page.file->append(page.pending);
      page.pending.clear();
    }
  }

  void endBlock(Page& page) {
    if (page.drawingsInBlock == 0) return;
    write(page, reportDrawingsBlock(page.drawings));
    page.drawings.clear();
    page.drawingsInBlock = 0;
  }

  void endPage(std::optional<Page>& ended) {
    if (!ended) return;
    Page& page = *ended;
    endBlock(page);
    write(page, reportPageEnd());
    if (page.file) {
      page.file->append(page.pending);
      page.file->finish();
      written_.push_back(std::move(*page.file));
    }
    if (!page.library.name.empty()) libraries_[page.listed] = page.library;
    ended.reset();
  }

  OutputFolders* folders_;
  std::string single_;  // the one page's name in the output folder; empty: a page per folder
  std::string title_;
  std::optional<Page> page_;     // the page of the current folder's symbols
  std::optional<Page> library_;  // the page of the current library, beside it
  std::set<std::string> taken_;
  std::vector<ReportLibrary> libraries_;
  std::vector<PreparedFile> written_;
};

// Whether the output is one page: a name ending in .html or .htm, any letter case.
bool isPageName(const fs::path& output) {
  std::string extension = output.extension().string();
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return extension == ".html" || extension == ".htm";
}

}  // namespace

ExitCode writeReport(const std::vector<fs::path>& arguments, const DrawOptions& options) {
  const bool toStandardOutput = options.output == "-";
  const bool onePage = toStandardOutput || isPageName(options.output);
  std::optional<OutputFolders> folders;
  if (!toStandardOutput) {
    const fs::path folder = !onePage ? options.output
                            : options.output.has_parent_path() ? options.output.parent_path()
                                                               : fs::path(".");
    if (!openOutputFolders(folder, folders)) return kFailure;
  }
  FileReport shapes;
  Drawing drawing;
  drawing.prepare(options, shapes);
  // Pages are not read back, nor anything else below the output folder.
  const InputList inputs =
      collectInputs(arguments, kLibrarySymbolInputs, folders && !onePage ? std::optional(folders->root().identity()) : std::nullopt);
  std::string title = "Quillmark report";
  // The folder's own name: the page may be passed on, the path it was made from need not be.
  if (arguments.size() == 1) {
    fs::path shown = arguments.front().lexically_normal();
    if (shown.filename().empty()) shown = shown.parent_path();
    title += ": " + (arguments.front() == "-" ? std::string("stdin") : shown.filename().string());
  }
  OutputFolders* shared = folders ? &*folders : nullptr;
  ReportPages pages(shared, onePage && !toStandardOutput ? options.output.filename().string() : std::string(), title);
  const bool folderNames = !onePage;
  BatchOptions batch = options.batch;
  batch.before = &shapes;
  batch.notDone = "not in the report";
  batch.inOrder = [&](std::size_t job, FileReport& report) { pages.add(inputs.files[job], report); };
  batch.atEnd = [&](FileReport& report) { pages.finish(report); };
  if (toStandardOutput) batch.jobs = 1;
  return runBatch(inputs, batch, [&](Work& work) {
    const InputFile& input = work.input();
    const LAImageCopier images = options.images.copierFor(shared != nullptr ? shared->root() : LBOutputFolder(), input);
    makeCards(input, options, drawing, folderNames, images, work.report);
  });
}

}  // namespace quillmark::tool
