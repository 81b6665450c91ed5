#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "ToolRun.h"
#include "XmlCheck.h"

namespace {

using ::testing::AnyOf;
using ::testing::HasSubstr;

const std::filesystem::path kData = QUILLMARK_TEST_DATA;
const std::filesystem::path kExamples =
    std::filesystem::path(QUILLMARK_TEST_DATA) / ".." / ".." / "examples" / "shapes";

TEST(ToolShapeTest, ListsWhatEachTemplateHolds) {
  std::string file = (kData / "shape" / "header_ten.pso").string();
  ToolRun run = runTool({"shape", file});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::string base = file.substr(0, file.size() - 4);
  EXPECT_EQ(run.out,
            "type=\"PinShape\"\npath=\"" + base +
                "\"\nname=\"P1\"\nheaderPointOne=(10,20)\nheaderPointTwo=(30,40)\n"
                "orientation=\"left\"\nallignment=\"top\"\npinNumberLocation=(5,6)\nheaderText=\"lib\"\n"
                "boundingBox=(0,0,0,0)\ngraphics=1\n"
                "line from=(0,0) to=(100,0) style=1 color=4 width=2 identifier=17\n");
  EXPECT_EQ(run.err, "");
}

TEST(ToolShapeTest, ExitCodesSayHowBadTheWorstFileWas) {
  struct Case {
    std::vector<std::string> files;
    int exitCode;
    std::string err;  // a part of standard error
  };
  const std::string truncated = (kData / "tools" / "truncated.pso").string();
  const std::string otherRoot = (kData / "shape" / "other_root.pso").string();
  const Case cases[] = {
      {{(kExamples / "dot.pso").string(), (kExamples / "switch.cso").string()}, 0, ""},
      {{otherRoot}, 1, otherRoot + ": error: not a template: the root element is symbol"},
      // A root of another name around a template is no problem: the template is built.
      {{(kData / "shape" / "library.pso").string()}, 0, ""},
      {{truncated}, 2, truncated + ":4: error: not well-formed XML: no element found (column 1) [not-xml]\n"},
      {{"/nonexistent/x.pso", otherRoot},
       2,
       "/nonexistent/x.pso: error: cannot be read: No such file or directory [unreadable]\n"},
      // A folder is walked for its templates, the broken ones among them.
      {{kData.string()}, 2, truncated + ":4: error: not well-formed XML: no element found (column 1) [not-xml]\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files.front());
    std::vector<std::string> arguments{"shape"};
    arguments.insert(arguments.end(), c.files.begin(), c.files.end());
    ToolRun run = runTool(arguments);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_THAT(run.err, HasSubstr(c.err));
    // Several files are each listed under their name, the unreadable ones included.
    if (c.files.size() > 1) {
      std::string heading("# ");
      EXPECT_THAT(run.out, HasSubstr(heading.append(c.files.back()).append("\ntype=")));
    }
  }
}

TEST(ToolShapeTest, ATemplateTooLargeForMemoryIsReportedAndTheNextOneListed) {
#if QUILLMARK_SANITIZED
  GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
#elif QUILLMARK_THREAD_SANITIZED
  GTEST_SKIP() << "ThreadSanitizer maps its shadow memory at start-up and cannot under the address-space limit";
#else
  TempDir temp;
  std::string text(120 * 1024 * 1024, 'n');
  const std::string huge = temp.write("huge.pso", "<schematicsymbolporttemplate><name>" + text +
                                                      "</name></schematicsymbolporttemplate>")
                               .string();
  const std::string next = (kData / "shape" / "header_ten.pso").string();
  // One worker: more threads' stacks and heaps would take the address space the limit leaves.
  ToolRun run = runTool({"shape", "-j", "1", huge, next}, "ulimit -v 262144;");
  EXPECT_EQ(run.exitCode, 2) << run.err;
  // The allocation that fails may be the XML parser's own or the reader's.
  EXPECT_THAT(run.err, AnyOf(HasSubstr("not enough memory"), HasSubstr(":1:1: out of memory")));
  EXPECT_THAT(run.out, HasSubstr("# " + next + "\ntype=\"PinShape\"\npath="));
#endif
}

TEST(ToolShapeTest, ConvertToCsmWritesATemplateAsASymbolHoldingItsCustomShape) {
  TempDir out;
  const std::string shapeFile = (kData / "shape" / "header_ten.pso").string();
  const std::string truncated = (kData / "tools" / "truncated.pso").string();
  ToolRun run = runTool({"convert", "--to", "csm", "-o", out.path().string(), shapeFile, truncated});
  EXPECT_EQ(run.exitCode, 2) << run.err;
  const std::string written = readFile(out.path() / "header_ten.csm");
  EXPECT_EQ(xmlProblem(written), "");
  EXPECT_THAT(written, HasSubstr("<custom-shape x=\"30\" y=\"40\""));
  EXPECT_THAT(written, HasSubstr("<name><![CDATA[P1]]></name>"));
  EXPECT_THAT(written, HasSubstr("<line x1=\"0\" y1=\"0\" x2=\"100\" y2=\"0\" style=\"1\" color=\"4\""));
  EXPECT_THAT(run.err, HasSubstr(shapeFile + ": warning: not CSM-complete: custom shape \"P1\" [csm-incomplete]\n"));
  // A template that is not XML is reported and not written.
  EXPECT_THAT(run.err, HasSubstr(truncated + ":4: error: not well-formed XML: no element found (column 1)"));
  EXPECT_FALSE(std::filesystem::exists(out.path() / "truncated.csm"));
  // The CSS rows have no custom shape: a template converts to CSM only.
  ToolRun css = runTool({"convert", "--to", "css", "-o", out.path().string(), shapeFile});
  EXPECT_EQ(css.exitCode, 2);
  EXPECT_THAT(css.err, HasSubstr("error: not converted: a template converts to csm only, not to css [output-refused]"));
  EXPECT_FALSE(std::filesystem::exists(out.path() / "header_ten.css"));
}

}  // namespace
