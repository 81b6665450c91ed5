#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>

#include "TempDir.h"
#include "ToolRun.h"
#include "XmlCheck.h"

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
namespace fs = std::filesystem;

const fs::path kData = fs::path(QUILLMARK_TEST_DATA) / "tools";
const fs::path kExamples = fs::path(QUILLMARK_TEST_DATA).parent_path().parent_path() / "examples";

// Every file under the folder, as paths relative to it, sorted.
std::vector<std::string> filesUnder(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A small library: nested folders, hidden entries, other files and links in and out of it.
fs::path makeLibrary(const TempDir& dir) {
  const std::string clean = readFile(kData / "clean.css");
  const fs::path library = dir.path() / "library";
  fs::create_directories(library / "sub" / "deeper");
  fs::create_directories(library / ".hidden");
  dir.write("library/b.css", clean);
  dir.write("library/A.CSS", clean);
  dir.write("library/sub/deeper/c.css", clean);
  dir.write("library/notes.txt", "not a symbol");
  dir.write("library/.d.css", clean);
  dir.write("library/.hidden/e.css", clean);
  dir.write("outside.css", clean);
  fs::create_symlink(dir.path() / "outside.css", library / "out.css");
  fs::create_symlink(library / "b.css", library / "sub" / "inside.css");
  fs::create_directory_symlink(library / "sub", library / "loop");
  return library;
}

TEST(ToolRenderTest, MirrorsAFolderAndPassesOverWhatIsNoSymbolOfIt) {
  TempDir dir;
  const fs::path library = makeLibrary(dir);
  const fs::path out = dir.path() / "out";
  ToolRun run = runTool({"render", "-o", out.string(), library.string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_THAT(filesUnder(out), ElementsAre("A.svg", "b.svg", "sub/deeper/c.svg", "sub/inside.svg"));
  EXPECT_THAT(run.err, HasSubstr((library / "out.css").string() + ": skipped: a link that leads out of the folder"));
  for (const std::string& name : filesUnder(out)) {
    SCOPED_TRACE(name);
    const std::string svg = readFile(out / name);
    EXPECT_EQ(xmlProblem(svg), "");
    EXPECT_THAT(svg, HasSubstr("<svg xmlns=\"http://www.w3.org/2000/svg\""));
  }
}

TEST(ToolRenderTest, ExamplesWithTheirImagesAndProblems) {
  TempDir dir;
  const fs::path out = dir.path() / "svg";
  ToolRun run = runTool({"render", "-o", out.string(), kExamples.string()});
  // broken.css holds deliberate errors: reported by line, and drawn all the same.
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_THAT(run.err, HasSubstr("broken.css:5: not a row of any known type"));
  EXPECT_THAT(filesUnder(out),
              ElementsAre("broken.svg", "conn40.svg", "images/logo.bmp", "nand2.svg", "opamp.svg"));
  EXPECT_THAT(readFile(out / "opamp.svg"), HasSubstr("href=\"images/logo.bmp\""));
  EXPECT_EQ(readFile(out / "images" / "logo.bmp"), readFile(kExamples / "images" / "logo.bmp"));
}

// The CSS that convert writes draws the same picture as the file it came from.
TEST(ToolRenderTest, ConvertedExamplesDrawTheSame) {
  TempDir dir;
  const fs::path css = dir.path() / "css";
  ASSERT_EQ(runTool({"convert", "--to", "css", "-o", css.string(), (kExamples / "nand2.css").string(),
                     (kExamples / "opamp.css").string(), (kExamples / "conn40.css").string(),
                     (kExamples / "broken.css").string()})
                .exitCode,
            1);
  ASSERT_EQ(runTool({"render", "-o", (dir.path() / "before").string(), kExamples.string()}).exitCode, 1);
  // The converted files hold no errors any more.
  ToolRun after = runTool({"render", "-o", (dir.path() / "after").string(), css.string()});
  ASSERT_EQ(after.exitCode, 0) << after.err;
  for (const char* name : {"nand2.svg", "opamp.svg", "conn40.svg", "broken.svg"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(readFile(dir.path() / "after" / name), readFile(dir.path() / "before" / name));
  }
}

TEST(ToolRenderTest, RefusesWhatItCannotWriteAndGoesOn) {
  TempDir dir;
  const std::string clean = readFile(kData / "clean.css");
  fs::create_directories(dir.path() / "a");
  fs::create_directories(dir.path() / "b");
  const std::string first = dir.write("a/x.css", clean).string();
  const std::string second = dir.write("b/x.css", clean).string();
  const fs::path out = dir.path() / "out";
  ToolRun run = runTool({"render", "-o", out.string(), first, "/nonexistent/y.css", second});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_THAT(run.err, HasSubstr(second + ": not rendered: " + first + " is also written to"));
  EXPECT_THAT(run.err, HasSubstr("/nonexistent/y.css: cannot be read"));
  EXPECT_THAT(filesUnder(out), ElementsAre("x.svg"));

  const fs::path blocked = dir.write("blocked", "a file, not a folder");
  EXPECT_EQ(runTool({"render", "-o", blocked.string(), first}).exitCode, 2);
  EXPECT_EQ(readFile(blocked), "a file, not a folder");
  EXPECT_EQ(runTool({"render", "--pin-length", "-5", "-o", out.string(), first}).exitCode, 2);
  EXPECT_EQ(runTool({"render", first}).exitCode, 2);
}

// An image outside the library is neither copied nor embedded unless its folder is named.
TEST(ToolRenderTest, ImagesOutsideTheLibraryNeedTheirFolderNamed) {
  TempDir dir;
  fs::create_directories(dir.path() / "library");
  fs::create_directories(dir.path() / "elsewhere");
  const fs::path image = dir.write("elsewhere/photo.bmp", "BM elsewhere");
  dir.write("library/s.css", "T 0 0 0 0 47 0 0 1 0 20 1\n$QVX_IMAGE|" + image.string() + "|20|20\n");
  const std::string library = (dir.path() / "library").string();
  ToolRun refused = runTool({"render", "-o", (dir.path() / "a").string(), library});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_THAT(refused.err, HasSubstr("s.css:1: image outside the symbol's folder"));
  EXPECT_THAT(readFile(dir.path() / "a" / "s.svg"), HasSubstr("class=\"missing-image\""));
  EXPECT_FALSE(fs::exists(dir.path() / "a" / "images" / "photo.bmp"));
  ToolRun report = runTool({"report", "-o", (dir.path() / "a.html").string(), library});
  EXPECT_EQ(report.exitCode, 1);
  EXPECT_THAT(readFile(dir.path() / "a.html"), Not(HasSubstr("base64,")));

  const std::string allowed = (dir.path() / "elsewhere").string();
  ASSERT_EQ(runTool({"render", "--images", allowed, "-o", (dir.path() / "b").string(), library}).exitCode, 0);
  EXPECT_THAT(readFile(dir.path() / "b" / "s.svg"), HasSubstr("href=\"images/photo.bmp\""));
  EXPECT_EQ(readFile(dir.path() / "b" / "images" / "photo.bmp"), "BM elsewhere");
  ASSERT_EQ(runTool({"report", "--images", allowed, "-o", (dir.path() / "b.html").string(), library}).exitCode, 0);
  EXPECT_THAT(readFile(dir.path() / "b.html"), HasSubstr("base64,Qk0gZWxzZXdoZXJl"));
}

TEST(ToolRenderTest, PinLengthCanBeSet) {
  TempDir dir;
  const fs::path out = dir.path() / "out";
  ASSERT_EQ(runTool({"render", "--pin-length", "25", "-o", out.string(), (kData / "clean.css").string()}).exitCode, 0);
  EXPECT_THAT(readFile(out / "clean.svg"), HasSubstr(R"(<line x1="0" y1="-10" x2="25" y2="-10")"));
}

// The drawings of a report page, kept as JSON strings in a script element.
std::vector<std::string> reportDrawings(const std::string& page) {
  const std::string start = "<script type=\"application/json\" id=\"drawings\">";
  const std::size_t from = page.find(start);
  if (from == std::string::npos) return {};
  const std::size_t to = page.find("</script>", from);
  return nlohmann::json::parse(page.substr(from + start.size(), to - from - start.size())).get<std::vector<std::string>>();
}

TEST(ToolReportTest, OneCardPerSymbolWithItsProblems) {
  TempDir dir;
  const fs::path report = dir.path() / "deep" / "report.html";
  ToolRun run = runTool({"report", "-o", report.string(), kExamples.string()});
  EXPECT_EQ(run.exitCode, 1);
  const std::string page = readFile(report);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
  const std::vector<std::string> drawings = reportDrawings(page);
  ASSERT_EQ(drawings.size(), 4u);
  for (const std::string& drawing : drawings) EXPECT_EQ(xmlProblem(drawing), "");
  EXPECT_THAT(page, HasSubstr("<h2>broken</h2>"));
  EXPECT_THAT(page, HasSubstr("<li>line 5: error: not a row of any known type <code>[unknown-row]</code></li>"));
  EXPECT_THAT(page, HasSubstr("<article class=\"card bad\" data-name=\"broken\">"));
  EXPECT_THAT(page, HasSubstr("<article class=\"card\" data-name=\"nand2\">"));
  EXPECT_THAT(page, HasSubstr("<p class=\"counts\">3 pins, 3 properties</p>"));
  // Self-contained: the image is data, and nothing names another file or a server.
  EXPECT_THAT(drawings[3], HasSubstr("href=\"data:image/bmp;base64,"));
  // No text of a drawing can close the script element that holds them.
  std::size_t closings = 0;
  for (std::size_t at = page.find("</script"); at != std::string::npos; at = page.find("</script", at + 1)) ++closings;
  EXPECT_EQ(closings, 2u);
  EXPECT_FALSE(std::regex_search(page, std::regex(R"((src|href)="(?!data:))"))) << "a reference to outside";
  EXPECT_THAT(page, Not(HasSubstr("https:")));
}

TEST(ToolReportTest, NamesAreEscapedAndUnreadableFilesGetACard) {
  TempDir dir;
  const fs::path library = dir.path() / "lib";
  fs::create_directories(library);
  dir.write("lib/<b>&amp\".css", readFile(kData / "clean.css"));
  const fs::path report = dir.path() / "report.html";
  ToolRun run = runTool({"report", "-o", report.string(), library.string(), "/nonexistent/z.css"});
  EXPECT_EQ(run.exitCode, 2);
  const std::string page = readFile(report);
  EXPECT_THAT(page, HasSubstr("<h2>&lt;b&gt;&amp;amp&quot;</h2>"));
  ASSERT_EQ(reportDrawings(page).size(), 1u);
  EXPECT_THAT(reportDrawings(page)[0], HasSubstr("<title>&lt;b&gt;&amp;amp&quot;</title>"));
  EXPECT_THAT(page, HasSubstr("<h2>z</h2>"));
  EXPECT_THAT(page, HasSubstr("<li>cannot be read: No such file or directory</li>"));

  const fs::path blocked = dir.write("blocked", "a file, not a folder");
  EXPECT_EQ(runTool({"report", "-o", (blocked / "report.html").string(), library.string()}).exitCode, 2);
  EXPECT_EQ(readFile(blocked), "a file, not a folder");
}

}  // namespace
