// Speed and memory of the template reader, printed as figures; nothing is asserted. See README.md.
#include <expat.h>
#include <malloc.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "BenchSupport.h"
#include "LACsoToShape.h"
#include "dovrin/LDPinShape.h"
#include "mfc/CMemFile.h"

namespace {

using namespace bench;
namespace fs = std::filesystem;

struct Options {
  int templates = 2000;
  int repeat = 5;
};

bool parseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    // substr from 0 accepts arguments shorter than 12 characters and simply compares unequal.
    if (arg.substr(0, 12) == "--templates=") {
      // At least one template, since benchSmallTemplates divides by their number.
      options.templates = std::max(1, std::atoi(argv[i] + 12));
    } else if (arg.substr(0, 9) == "--repeat=") {
      // At least one run, since the graphics total is later divided by the number of runs.
      options.repeat = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr,
                   "usage: %s [--templates=N] [--repeat=N]\n"
                   "  --templates  number of small templates (2000)\n"
                   "  --repeat     runs per figure, the best one counts (5)\n",
                   argv[0]);
      return false;
    }
  }
  return true;
}

// Writes a template laid out as the examples are: one element per line, indented, the header
// first, then figures.
class TemplateWriter {
 public:
  // Keeps a reference, so the generator must outlive the writer. Draws made by the caller and by
  // the writer advance the same sequence.
  explicit TemplateWriter(Random& random) : random_(random) {}

  // The attribute lets the compiler check arguments against the format. The indexes are 2 and 3
  // because the hidden this counts as the first parameter.
  __attribute__((format(printf, 2, 3))) void line(const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have, not what it stored. The minimum caps
    // it at the 511 characters that fit: a line of 600 is cut to 511 instead of reading past the
    // buffer.
    out_.append(text, static_cast<std::size_t>(std::min<int>(n, sizeof text - 1)));
    out_ += '\n';
  }

  // Coordinates are drawn between -200 and 200, the limits that make writes as the bounding box.
  void point(const char* indent, const char* element) {
    line("%s<%s><x>%d</x><y>%d</y></%s>", indent, element, random_.between(-200, 200),
         random_.between(-200, 200), element);
  }

  // Appends one randomly chosen shape. Values 2 and 3 share the branch for polygons and polylines,
  // and what is left falls to the comment graphics.
  void figure() {
    switch (random_.between(0, 4)) {
      case 0:
        line("    <path>");
        point("      ", "pt");
        point("      ", "pt");
        line(
            "      "
            "<pattern>%d</pattern><color>%d</color><width>76</width><scalable>1</scalable><identifier>%d</"
            "identifier>",
            random_.between(0, 3), random_.between(0, 15), random_.between(0, 99));
        line("    </path>");
        break;
      case 1:
        line("    <arc>");
        point("      ", "origin");
        line("      <radius>%d</radius><startangle>%d</startangle><stopangle>%d</stopangle><color>%d</color>",
             random_.between(1, 50), random_.between(0, 3) * 90, 360, random_.between(0, 15));
        line("    </arc>");
        break;
      case 2:
      case 3: {
        // Chosen once and kept, because the closing tag must carry the same name as the opening
        // one.
        const char* kind = random_.between(0, 1) ? "polygon" : "polyline";
        line("    <%s>", kind);
        line("      <pointlist>");
        // The number of points is drawn once, when the loop starts, and then counted down.
        for (int i = random_.between(3, 8); i > 0; --i) point("        ", "pt");
        line("      </pointlist>");
        line("    </%s>", kind);
        break;
      }
      default:
        line("    <commentgraphics>");
        line("      <comment>label %d</comment>", random_.between(0, 999));
        line("      <size>%d</size><font>0</font><color>%d</color><justification>67</justification>",
             random_.between(7, 20), random_.between(0, 15));
        line("      <slant>0</slant><over>0</over><inv>0</inv><nch>9</nch>");
        point("      ", "origin");
        line("      <rotation>%d</rotation>", random_.between(0, 3) * 90);
        line("    </commentgraphics>");
    }
  }

  // Builds a whole template with the given number of shapes, all inside a single figure element.
  // The result is a copy of out_, so earlier templates are unaffected when the next call clears
  // it.
  std::string make(int figures) {
    out_.clear();
    // Has to be the very first output: XML allows nothing, not even a blank, before the
    // declaration.
    line("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    line("<schematicsymbolporttemplate>");
    line("  <name>Shape%d</name>", random_.between(0, 9999));
    point("  ", "hotspot");
    point("  ", "anchorpoint");
    line("  <orientation>left</orientation>");
    line("  <allignment>center</allignment>");
    point("  ", "pnlocation");
    line("  <libraryref>bench</libraryref>");
    line("  <originalboundingbox><x>-200</x><y>-200</y><x>200</x><y>200</y></originalboundingbox>");
    line("  <figure>");
    for (int i = 0; i < figures; ++i) figure();
    line("  </figure>");
    line("</schematicsymbolporttemplate>");
    return out_;
  }

 private:
  Random& random_;
  std::string out_;
};

// Reads from memory, so no file access enters the timing of the small templates. The reader is
// given pointers to file, path and shape; they are declared before it and so are destroyed after
// it.
__attribute__((noinline)) long long readIntoShape(const std::string& bytes) {
  CMemFile file(bytes);
  LDPinShape shape;
  LBString path("bench.pso");
  LACsoToShape reader(&file, &path, &shape);
  LBStatus status;
  reader.parse(&status);
  return shape.getChildCount();
}

// The handlers are empty but still registered, so expat's cost of calling them is part of the
// baseline.
void onStart(void*, const XML_Char*, const XML_Char**) {}
void onEnd(void*, const XML_Char*) {}
void onText(void*, const XML_Char*, int) {}

// libexpat alone: the same bytes with handlers that do nothing.
__attribute__((noinline)) bool bareParse(const std::string& bytes) {
  // A null encoding leaves the choice to the document's own declaration. A parser is created and
  // freed for each template, so its setup counts too.
  XML_Parser parser = XML_ParserCreate(nullptr);
  XML_SetElementHandler(parser, onStart, onEnd);
  XML_SetCharacterDataHandler(parser, onText);
  // XML_TRUE marks the buffer as the last piece, so a document that ends too early is reported as
  // an error.
  bool ok = XML_Parse(parser, bytes.data(), static_cast<int>(bytes.size()), XML_TRUE) == XML_STATUS_OK;
  XML_ParserFree(parser);
  return ok;
}

void benchSmallTemplates(const Options& options) {
  Random random;
  TemplateWriter writer(random);
  // All templates are generated before the clock starts, and both parsers then see the same bytes.
  std::vector<std::string> templates;
  double bytes = 0;
  for (int i = 0; i < options.templates; ++i) {
    templates.push_back(writer.make(random.between(3, 30)));
    bytes += static_cast<double>(templates.back().size());
  }
  // Adds up over all runs and is divided by their number when printed: 5 runs adding 500000 in
  // total show 100000 per run.
  long long graphics = 0;
  int failures = 0;
  // The two alternate, so that both meet the same load of a shared machine.
  double reader = 1e300;
  double bare = 1e300;
  for (int run = 0; run < options.repeat; ++run) {
    reader = std::min(reader, secondsOf([&] {
                        for (const std::string& t : templates) graphics += readIntoShape(t);
                      }));
    bare = std::min(bare, secondsOf([&] {
                      // Counts templates that expat rejects; a single one over all runs is enough
                      // for the remark behind its figure.
                      for (const std::string& t : templates) failures += bareParse(t) ? 0 : 1;
                    }));
  }
  const double n = static_cast<double>(templates.size());
  std::printf("small templates: %d of %.1f KiB on average (%.1f MiB), %lld graphics per run\n",
              options.templates, bytes / n / 1024.0, mib(bytes), graphics / options.repeat);
  std::printf("  into pin shapes: %10.0f templates/s  %7.1f MiB/s\n", n / reader, mib(bytes) / reader);
  std::printf("  expat alone:     %10.0f templates/s  %7.1f MiB/s%s\n", n / bare, mib(bytes) / bare,
              failures != 0 ? "  (some did not parse!)" : "");
  // A ratio of times, so lower is better: 0.30 s for the reader against 0.20 s for expat prints
  // 1.50, within the goal.
  std::printf("  reader / expat:  %.2f (goal: at most 2)\n", reader / bare);
}

// One template of `figures` figures, read from a file as the tool reads it: time per element and
// peak memory against the file's size.
void benchLargeTemplate(const fs::path& dir, int figures, const Options& options) {
  Random random(figures);
  TemplateWriter writer(random);
  const std::string bytes = writer.make(figures);
  const fs::path file = dir / "large.pso";
  // The temporary stream is closed at the end of the statement, so the file is complete before a
  // child opens it.
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  long elements = 0;
  for (std::size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at + 1)) {
    // Counts opening tags only; closing tags and the XML declaration are left out.
    // <pt><x>1</x></pt> gives 2. Reading at + 1 stays valid even after a final <, since a string
    // ends in a readable null character.
    if (bytes[at + 1] != '/' && bytes[at + 1] != '?') ++elements;
  }
  // Uses the constructor without a CMemFile, so opening and reading the file belong to both the
  // time and the memory measured.
  auto readPath = [](const fs::path& read) {
    LDPinShape shape;
    LBString path(read.c_str());
    LACsoToShape reader(&path, &shape);
    LBStatus status;
    reader.parse(&status);
  };
  auto readFile = [&] { readPath(file); };
  // The part of a read that does not grow with the file (code paged in, the allocator's first heap):
  // a child reading a template of one figure.
  Random tinyRandom(1);
  TemplateWriter tinyWriter(tinyRandom);
  // Even with one shape the template has the full header, so this child goes through the same
  // reading steps as the large one.
  const std::string tinyBytes = tinyWriter.make(1);
  const fs::path tiny = dir / "tiny.pso";
  std::ofstream(tiny, std::ios::binary)
      .write(tinyBytes.data(), static_cast<std::streamsize>(tinyBytes.size()));
  // Memory first: heap that earlier runs freed stays resident in the parent and in every child.
  malloc_trim(0);
  const long emptyKib = peakKibOfChild([] {});
  const long tinyKib = peakKibOfChild([&] { readPath(tiny); });
  const long readKib = peakKibOfChild(readFile);
  // Runs in this process, after the children are done, so the heap it leaves behind cannot raise
  // their peaks.
  const double seconds = bestOf(options.repeat, readFile);
  // What the read adds to an empty child, in bytes.
  const double used = static_cast<double>(readKib - emptyKib) * 1024.0;
  std::printf("one template of %d figures (%ld elements, %.1f MiB):\n", figures, elements, mib(bytes.size()));
  std::printf(
      "  %.0f ns per element, %.1f MiB/s; peak memory %.1f MiB = %.1f times the file (goal: at most 4)\n",
      seconds * 1e9 / static_cast<double>(elements), mib(bytes.size()) / seconds, mib(used),
      used / static_cast<double>(bytes.size()));
  // The fixed share is taken off to show what grows with the file. With peaks of 4000 KiB empty,
  // 4600 tiny and 14600 large, used is 10600 KiB, fixed is 600, and the remaining 10000 are set
  // against the file's size.
  const double fixed = static_cast<double>(tinyKib - emptyKib) * 1024.0;
  std::printf("  of which %.1f MiB any read takes (one figure); the rest is %.1f times the file\n",
              mib(fixed), (used - fixed) / static_cast<double>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parseOptions(argc, argv, options)) return 2;
  const fs::path dir = makeTempDir("quillmark-bench");
  // About 10^4 and 10^6 elements.
  benchLargeTemplate(dir, 500, options);
  // The large templates come before the small ones, so their memory is measured before
  // benchSmallTemplates fills this process's heap.
  benchLargeTemplate(dir, 50000, options);
  benchSmallTemplates(options);
  std::error_code ignored;
  // A failed cleanup is ignored, as the figures are already out.
  fs::remove_all(dir, ignored);
  return 0;
}
