#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "TempDir.h"
#include "XmlCheck.h"
#include "ToolRun.h"

namespace {

using ::testing::HasSubstr;

const std::filesystem::path kData = std::filesystem::path(QUILLMARK_TEST_DATA) / "tools";

TEST(ToolDumpTest, ListsRecordsWithLettersLinesAndMembers) {
  ToolRun run = runTool({"dump", (kData / "clean.css").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(run.out, HasSubstr("L 2 start=(0,0) end=(40,0) style=-1 color=4\n"));
  EXPECT_THAT(run.out, HasSubstr("C 3 hotSpot=(0,10) name=\"IN\""));
  EXPECT_THAT(run.out, HasSubstr("X 4 name=\"PIN_NUMBER\" value=\"1\""));
  EXPECT_THAT(run.out, HasSubstr("T 6 location=(10,5)"));
  EXPECT_THAT(run.out, HasSubstr("text=\"abc\"\n"));
  EXPECT_TRUE(run.out.ends_with("hasErrors=0 errorLines=\n"));
  EXPECT_EQ(run.err, "");
}

TEST(ToolDumpTest, ReportsEveryProblemWithItsLine) {
  std::string file = (kData / "errors.css").string();
  ToolRun run = runTool({"dump", file});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr(file + ":2: error: not a row of any known type [unknown-row]\n"));
  EXPECT_THAT(run.err, HasSubstr(file + ":3: error: mandatory value missing [missing-value]\n"));
  EXPECT_THAT(run.err, HasSubstr(file + ":4: error: row has more values than its columns"));
  EXPECT_THAT(run.err,
              HasSubstr(file + ":5: error: text row at the end of the file without its text line [missing-text-line]\n"));
  EXPECT_TRUE(run.out.ends_with("hasErrors=1 errorLines=3\n"));
}

TEST(ToolDumpTest, UnreadableFilesExitWithTwo) {
  ToolRun run = runTool(
      {"dump", (kData / "clean.css").string(), "/nonexistent/x.css", (kData / "errors.css").string()});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("/nonexistent/x.css: error: cannot be read: No such file or directory [unreadable]\n"));
  // The files after it are still read.
  EXPECT_THAT(run.out, HasSubstr("hasErrors=1 errorLines=3"));
  EXPECT_EQ(runTool({"dump"}).exitCode, 2);
}

TEST(ToolConvertTest, WritesEachSymbolAndReadsItsOwnOutputBack) {
  TempDir out;
  std::string first = (out.path() / "first").string();
  ToolRun run = runTool({"convert", "--to", "css", "-o", first, (kData / "clean.css").string()});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::string written = readFile(out.path() / "first" / "clean.css");
  EXPECT_TRUE(
      written.starts_with("P \"QVX_LMAN_SYM_OUTLINE\" \"0,0,40,20\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0\n"));
  EXPECT_THAT(
      written,
      HasSubstr("C 0 10 \"IN\" 5 10 0 1 47 0 L\nX \"PIN_NUMBER\" \"1\" 2 12 0 0 47 0 0 0 0 0 1 0 4\n"));
  EXPECT_TRUE(written.ends_with("abc\n\n\n"));
  // Converting the output again gives the same text.
  std::string second = (out.path() / "second").string();
  ASSERT_EQ(runTool({"convert", "--to", "css", "-o", second, first + "/clean.css"}).exitCode, 0);
  EXPECT_EQ(readFile(out.path() / "second" / "clean.css"), written);
  // Nothing but the output is left in the folder.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(first))
    names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::ElementsAre("clean.css"));
}

TEST(ToolConvertTest, GoesOnAfterProblemsAndExitsWithTheWorst) {
  TempDir out;
  TempDir other;
  std::string copy = other.write("clean.css", readFile(kData / "clean.css")).string();
  ToolRun run = runTool({"convert", "--to", "css", "-o", out.path().string(), "/nonexistent/a.css",
                         (kData / "errors.css").string(), (kData / "clean.css").string(), copy});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("/nonexistent/a.css: error: cannot be read"));
  EXPECT_THAT(run.err, HasSubstr(copy + ": error: not converted: " + (kData / "clean.css").string() +
                                 " is also written to " + (out.path() / "clean.css").string() + " [output-refused]\n"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "errors.css"));
  EXPECT_TRUE(std::filesystem::exists(out.path() / "clean.css"));

  ToolRun errors =
      runTool({"convert", "--to", "css", "-o", out.path().string(), (kData / "errors.css").string()});
  EXPECT_EQ(errors.exitCode, 1);
  EXPECT_THAT(errors.err, HasSubstr("errors.css:3: error: mandatory value missing"));
}

TEST(ToolConvertTest, AnOutputThatCannotBeWrittenLeavesTheOldFile) {
  TempDir out;
  std::filesystem::path blocked = out.write("blocked", "a file, not a folder");
  EXPECT_EQ(
      runTool({"convert", "--to", "css", "-o", blocked.string(), (kData / "clean.css").string()}).exitCode,
      2);
  EXPECT_EQ(readFile(blocked), "a file, not a folder");
  EXPECT_EQ(
      runTool({"convert", "--to", "xml", "-o", out.path().string(), (kData / "clean.css").string()}).exitCode,
      2);
}

// CSM output follows the rules of CSS output: one document per input, the others go on after a
// problem, a second input of one name is refused, and nothing else is left in the folder.
TEST(ToolConvertTest, WritesCsmDocuments) {
  TempDir out;
  TempDir other;
  std::string copy = other.write("clean.css", readFile(kData / "clean.css")).string();
  ToolRun run = runTool({"convert", "--to", "csm", "-o", out.path().string(), "/nonexistent/a.css",
                         (kData / "errors.css").string(), (kData / "clean.css").string(), copy});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr("/nonexistent/a.css: error: cannot be read"));
  EXPECT_THAT(run.err, HasSubstr("errors.css:3: error: mandatory value missing"));
  EXPECT_THAT(run.err, HasSubstr(copy + ": error: not converted"));
  EXPECT_THAT(run.err, ::testing::Not(HasSubstr("not CSM-complete")));
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(out.path())) names.push_back(entry.path().filename());
  EXPECT_THAT(names, ::testing::UnorderedElementsAre("clean.csm", "errors.csm"));

  const std::string clean = readFile(out.path() / "clean.csm");
  EXPECT_EQ(xmlProblem(clean), "");
  EXPECT_EQ(xmlProblem(readFile(out.path() / "errors.csm")), "");
  EXPECT_TRUE(clean.starts_with("<symbol format=\"CSM\" version=\"1\">\n<header><name><![CDATA[clean]]></name>"));
  EXPECT_THAT(clean, HasSubstr("<name-display><name><![CDATA[IN]]></name>"));
  EXPECT_THAT(clean, HasSubstr("<property><name><![CDATA[PIN_NUMBER]]></name><value><![CDATA[1]]></value>"));
  EXPECT_TRUE(clean.ends_with("</symbol>\n"));

  ToolRun clean2 = runTool({"convert", "--to", "csm", "-o", out.path().string(), (kData / "clean.css").string()});
  EXPECT_EQ(clean2.exitCode, 0) << clean2.err;
  EXPECT_EQ(readFile(out.path() / "clean.csm"), clean);
}

}  // namespace
