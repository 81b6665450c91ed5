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

// The job of one input: its problems told, and its card and drawing made for the page (the
// report's pieces: the card's HTML, then its drawing as a JSON string when it has one).
void makeCard(const InputFile& input, const DrawOptions& options, const Drawing& drawing, bool folderName,
              const LAImageCopier& images, FileReport& report) {
  LoadedSymbol loaded = loadSymbol(input, openInput(input), options.images);
  tellLoad(report, input, loaded);
  fs::path name = folderName ? input.relative.filename() : input.relative;
  name.replace_extension();
  ReportCard card;
  card.name = input.isStandardInput() ? symbolNameOf(input) : name.string();
  // The card tells each problem as the messages do (severity, message with its details, code), and
  // leaves out what they leave out.
  if (!loaded.symbol && !problemRules().ignores(LACssProblem::Unreadable)) {
    card.problems.push_back(
        {0, true, "cannot be read: " + loaded.readFailure, LACssProblemCode(LACssProblem::Unreadable)});
  }
  for (const LACssProblemGroup& group : LACssGroupProblems(loaded.diagnostics.list())) {
    if (problemRules().ignores(group.problem)) continue;
    card.problems.push_back({group.lines.empty() ? 0 : group.lines.front(),
                             LACssProblemSeverity(group.problem) == LACssSeverity::Error, LACssGroupText(group),
                             LACssProblemCode(group.problem)});
  }
  std::string drawn;
  if (loaded.symbol) {
    // Images were allowed or refused by the builder; what it let through is embedded, read again
    // only from where the symbol may take them.
    LASvgSymbolWriter::Options svgOptions = drawing.svgOptions(true);
    svgOptions.images = &images;
    appendReportDrawing(drawn, LASvgSymbolWriter::symbolText(*loaded.symbol, "", svgOptions), true);
    card.drawing = true;
    card.read = true;
    card.pins = countPorts(*loaded.symbol);
    card.properties = loaded.symbol->getPropertyList()->getSize();
  }
  report.pieces.push_back(reportCardHtml(card));
  if (card.drawing) report.pieces.push_back(std::move(drawn));
}

// The name of a folder as a page shows it: its own name, however it was given.
std::string folderNameOf(const fs::path& folder) {
  fs::path whole = fs::absolute(folder.empty() ? fs::path(".") : folder).lexically_normal();
  if (whole.filename().empty()) whole = whole.parent_path();
  const std::string name = whole.filename().string();
  return name.empty() ? "top" : name;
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

  void add(const InputFile& input, FileReport& report) {
    const fs::path group = input.isStandardInput() ? fs::path("-") : input.path.parent_path();
    const bool pagePerFolder = folders_ != nullptr && single_.empty();
    if (!page_ || (pagePerFolder && group != page_->group)) startPage(input, group);
    Page& page = *page_;
    const bool drawn = report.pieces.size() > 1;
    if (!report.pieces.empty()) write(report.pieces[0]);
    if (drawn) {
      page.drawings.append(page.drawingsInBlock == 0 ? "" : ",\n").append(report.pieces[1]);
      ++page.drawingsInBlock;
    }
    report.pieces.clear();
    // Blocks of drawings keep the page's memory small and its parse quick.
    if (page.drawingsInBlock >= kDrawingsInBlock || page.drawings.size() >= kBlockBytes) endBlock();
    ReportLibrary& library = page.library;
    ++library.symbols;
    library.errors += report.errors;
    library.warnings += report.warnings;
    library.withErrors += report.errors > 0 ? 1 : 0;
    library.withWarnings += report.warnings > 0 ? 1 : 0;
  }

  // Ends the last page, writes the index, and hands every page to `report` to be published.
  void finish(FileReport& report) {
    // One page is written even without a card; a page per folder needs a folder.
    if (!page_ && (folders_ == nullptr || !single_.empty())) startPage(InputFile{}, fs::path());
    if (page_) endPage();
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
  };

  // A name no page has yet: the name itself, else with -2, -3, … before ".html".
  std::string freeName(const std::string& name) {
    std::string file = name + ".html";
    for (int n = 2; !taken_.insert(file).second; ++n) file = name + "-" + std::to_string(n) + ".html";
    return file;
  }

  void startPage(const InputFile& input, const fs::path& group) {
    if (page_) endPage();
    page_.emplace();
    page_->group = group;
    std::string title = title_;
    std::string indexLink;
    fs::path relative;
    if (folders_ != nullptr && !single_.empty()) {
      relative = single_;
    } else if (folders_ != nullptr) {
      std::string name;
      if (input.isStandardInput()) {
        name = "stdin";
      } else if (!input.named && !input.relative.parent_path().empty()) {
        name = input.relative.parent_path().generic_string();
      } else {
        name = folderNameOf(input.path.parent_path());
      }
      relative = freeName(name);
      title = "Quillmark report: " + name;
      page_->library.name = name;
      std::string href;
      for (const fs::path& component : relative) href.append(href.empty() ? "" : "/").append(percentEncoded(component.native()));
      page_->library.href = href;
      for (auto depth = std::distance(relative.begin(), relative.end()); depth > 1; --depth) indexLink += "../";
      indexLink += "index.html";
    }
    if (folders_ != nullptr) {
      // The page's folder is made first; a failure to make it is the page's failure to be written.
      const fs::path folder = relative.parent_path();
      folders_->get(folder, true);
      const fs::path shown = fs::path(folders_->root().path()) / relative;
      page_->file.emplace(PreparedFile::start({folders_, folder}, relative.filename().string(), shown));
    }
    write(reportPageStart(title, indexLink));
  }

  void write(std::string_view text) {
    Page& page = *page_;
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

  void endBlock() {
    Page& page = *page_;
    if (page.drawingsInBlock == 0) return;
    write(reportDrawingsBlock(page.drawings));
    page.drawings.clear();
    page.drawingsInBlock = 0;
  }

  void endPage() {
    endBlock();
    write(reportPageEnd());
    Page& page = *page_;
    if (page.file) {
      page.file->append(page.pending);
      page.file->finish();
      written_.push_back(std::move(*page.file));
    }
    if (!page.library.name.empty()) libraries_.push_back(page.library);
    page_.reset();
  }

  OutputFolders* folders_;
  std::string single_;  // the one page's name in the output folder; empty: a page per folder
  std::string title_;
  std::optional<Page> page_;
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
      collectInputs(arguments, kSymbolInputs, folders && !onePage ? std::optional(folders->root().identity()) : std::nullopt);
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
    makeCard(input, options, drawing, folderNames, images, work.report);
  });
}

}  // namespace quillmark::tool
