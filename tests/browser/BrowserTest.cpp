// Drawings and reports as a real browser shows them: headless Chromium loads them, the test reads
// the pixels of its screenshots and what the page reported as an error. Screenshots are kept in
// $QUILLMARK_SCREENSHOTS (by default the build's screenshots folder).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <regex>

#include "Chromium.h"
#include "LASvgSymbolWriter.h"
#include "TempDir.h"
#include "ToolRun.h"
#include "dovrin/dovrin.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const fs::path kExamples = fs::path(QUILLMARK_TEST_DATA).parent_path().parent_path() / "examples";

fs::path screenshotFolder() {
  const char* chosen = std::getenv("QUILLMARK_SCREENSHOTS");
  fs::path folder = chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::path(QUILLMARK_SCREENSHOT_DIR);
  fs::create_directories(folder);
  return folder;
}

void keep(const std::string& png, const std::string& name) {
  std::ofstream(screenshotFolder() / name, std::ios::binary) << png;
}

std::string fileUrl(const fs::path& file) {
  return "file://" + fs::absolute(file).string();
}

// Where a point of the symbol lands in the picture of its SVG, read from the SVG's root.
struct Placement {
  double left = 0, top = 0, boxWidth = 1, boxHeight = 1;
  int width = 0, height = 0;

  static Placement of(const std::string& svg) {
    std::smatch match;
    const std::regex root(R"re(viewBox="(\S+) (\S+) (\S+) (\S+)" width="(\d+)" height="(\d+)")re");
    if (!std::regex_search(svg, match, root)) throw std::runtime_error("an SVG without its view box");
    return {std::stod(match[1]), std::stod(match[2]), std::stod(match[3]), std::stod(match[4]),
            std::stoi(match[5]),  std::stoi(match[6])};
  }
  double x(double symbolX) const { return (symbolX - left) * width / boxWidth; }
  // Symbol y grows upwards.
  double y(double symbolY) const { return (-symbolY - top) * height / boxHeight; }
};

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    browserPath = Chromium::find();
    if (!browserPath) {
      const char* required = std::getenv("QUILLMARK_REQUIRE_BROWSER");
      if (required != nullptr && *required == '1') FAIL() << "Chromium is required here but was not found";
      GTEST_SKIP() << "Chromium not found (install it with scripts/install-deps.sh --browser, or name it in "
                      "QUILLMARK_CHROMIUM): browser tests skipped";
    }
  }

  // A browser whose window is the size of the SVG, showing it.
  Picture show(const fs::path& svgFile, const std::string& keepAs) {
    const Placement place = Placement::of(readFile(svgFile));
    browser = std::make_unique<Chromium>(*browserPath, place.width, place.height);
    browser->load(fileUrl(svgFile));
    const std::string png = browser->screenshot();
    keep(png, keepAs);
    Picture picture = Picture::fromPng(png);
    EXPECT_EQ(picture.width, place.width);
    EXPECT_EQ(picture.height, place.height);
    return picture;
  }

  std::optional<fs::path> browserPath;
  std::unique_ptr<Chromium> browser;
};

template <class Child>
Child* add(LDDbObject& parent, Child* child) {
  parent.addChild(child);
  return child;
}

// A symbol with every kind of graphic, all in its upper half (y from 550 to 1000).
std::unique_ptr<LDSymbol> everyGraphic() {
  auto symbol = std::make_unique<LDSymbol>("every graphic");
  symbol->getSymbolBody()->setOutlineRect(0, 0, 1000, 1000);
  add(*symbol, new LDLine2D(100, 950, 400, 950, new LBColor(4)));
  add(*symbol, new LDLine2D(100, 880, 400, 880, new LBColor(1), nullptr, new LBLineWidth('M')));
  add(*symbol, new LDLine2D(100, 810, 400, 810, new LBColor(2), new LBLineStyle(1)));
  add(*symbol, new LDArc(700, 850, 100, 100, 0, 360, new LBColor(4)));
  add(*symbol, new LDArc(600, 620, 60, 60, 0, 90, new LBColor(4)));
  add(*symbol, new LDRectangle(850, 580, 950, 680, new LBColor(0)));
  auto* triangle = add(*symbol, new LDPolygon(new LBColor(5)));
  for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{100, 580}, {250, 580}, {175, 700}}) triangle->add(new LDPoint2D(x, y));
  auto* text = add(*symbol, new LDCommentText("Quill", 0, 0, 0, 0, 300, 600, 0, nullptr, new LBColor(0)));
  text->setCharHeight(50);
  auto* pin = add(*symbol, new LDPortReference("P"));
  LDDisplayAttrSymbolPort* display = pin->getDisplay();
  display->getHotSpot()->set(980, 760);
  display->setRotation(new LBRotation(1, 2));
  display->setPinLength(100);
  display->setNameLocation(870, 700);
  return symbol;
}

TEST_F(BrowserTest, EveryGraphicLandsWhereItBelongs) {
  TempDir dir;
  std::unique_ptr<LDSymbol> symbol = everyGraphic();
  const std::string svg = LASvgSymbolWriter::symbolText(*symbol, dir.path().c_str());
  const fs::path file = dir.write("every_graphic.svg", svg);
  const Picture picture = show(file, "every_graphic.png");
  const Placement place = Placement::of(svg);
  auto inkAt = [&](double x, double y) { return picture.inkNear(place.x(x), place.y(y)); };

  struct Spot {
    const char* what;
    double x, y;
    bool ink;
  };
  const double diagonal = 60 / std::sqrt(2.0);
  const Spot spots[] = {
      {"thin line", 250, 950, true},
      {"thick line", 250, 880, true},
      {"circle, right", 800, 850, true},
      {"circle, left", 600, 850, true},
      {"circle, top", 700, 950, true},
      {"circle, bottom", 700, 750, true},
      {"inside the circle", 700, 850, false},
      // Counter-clockwise from 0 to 90 degrees passes 45 degrees, not 315 or 180.
      {"arc at 45 degrees", 600 + diagonal, 620 + diagonal, true},
      {"no arc at 315 degrees", 600 + diagonal, 620 - diagonal, false},
      {"no arc at 180 degrees", 540, 620, false},
      {"rectangle, left edge", 850, 630, true},
      {"rectangle, top edge", 900, 680, true},
      {"inside the rectangle", 900, 630, false},
      {"triangle, base", 175, 580, true},
      {"inside the triangle", 175, 620, false},
      {"pin line", 930, 760, true},
      {"pin hot spot", 980, 760, true},
      {"between the figures", 500, 700, false},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.what);
    EXPECT_EQ(inkAt(spot.x, spot.y), spot.ink);
  }
  // The text is ink to the right of its location, above its baseline.
  EXPECT_FALSE(picture.blank(static_cast<int>(place.x(300)), static_cast<int>(place.y(650)),
                             static_cast<int>(place.x(420)), static_cast<int>(place.y(600))));
  // The dashed line has gaps: some of its points are ink and some are not.
  int inkedPoints = 0;
  const int points = 31;
  for (int i = 0; i < points; ++i) inkedPoints += picture.inkNear(place.x(100 + i * 10), place.y(810), 0) ? 1 : 0;
  EXPECT_GT(inkedPoints, 3);
  EXPECT_LT(inkedPoints, points - 3);
  // Nothing below y = 450: the picture is the right way up.
  EXPECT_TRUE(picture.blank(0, static_cast<int>(place.y(450)), picture.width - 1, picture.height - 1));
  EXPECT_EQ(browser->errors(), std::vector<std::string>());
}

// The rows of a CSS file, drawn by the tool: pins run from their hot spot as their rotation code
// says, arcs counter-clockwise, and nothing lands in the lower half.
TEST_F(BrowserTest, CssRowsDrawTheRightWayUp) {
  TempDir dir;
  const fs::path out = dir.path() / "svg";
  ASSERT_EQ(runTool({"render", "--pin-length", "100", "-o", out.string(),
                     (fs::path(QUILLMARK_TEST_DATA) / "browser" / "upper_half.css").string()})
                .exitCode,
            0);
  const fs::path file = out / "upper_half.svg";
  const Picture picture = show(file, "upper_half.png");
  const Placement place = Placement::of(readFile(file));
  struct Spot {
    const char* what;
    double x, y;
    bool ink;
  };
  const Spot spots[] = {
      {"thin line", 250, 950, true},
      {"thick line", 250, 880, true},
      {"circle", 800, 850, true},
      {"inside the circle", 700, 850, false},
      {"arc at 45 degrees", 600 + 60 / std::sqrt(2.0), 620 + 60 / std::sqrt(2.0), true},
      {"no arc at 315 degrees", 600 + 60 / std::sqrt(2.0), 620 - 60 / std::sqrt(2.0), false},
      {"pin 0 runs toward +x", 250, 700, true},
      {"pin 0, not toward -x", 150, 700, false},
      {"pin 1 runs toward +y", 450, 700, true},
      {"pin 1, not toward -y", 450, 600, false},
      {"pin 2 runs toward -x", 850, 650, true},
      {"pin 2, not toward +x", 950, 650, false},
      {"pin 3 runs toward -y", 600, 900, true},
      {"pin 3, not toward +y", 600, 995, false},
  };
  for (const Spot& spot : spots) {
    SCOPED_TRACE(spot.what);
    EXPECT_EQ(picture.inkNear(place.x(spot.x), place.y(spot.y)), spot.ink);
  }
  EXPECT_FALSE(picture.blank(static_cast<int>(place.x(100)), static_cast<int>(place.y(650)),
                             static_cast<int>(place.x(220)), static_cast<int>(place.y(600))));
  EXPECT_TRUE(picture.blank(0, static_cast<int>(place.y(450)), picture.width - 1, picture.height - 1));
  EXPECT_EQ(browser->errors(), std::vector<std::string>());
}

TEST_F(BrowserTest, ExamplesDrawWithoutErrors) {
  TempDir dir;
  const fs::path out = dir.path() / "svg";
  ASSERT_EQ(runTool({"render", "-o", out.string(), kExamples.string()}).exitCode, 1);  // broken.css is broken
  for (const char* name : {"nand2", "opamp", "conn40", "broken"}) {
    SCOPED_TRACE(name);
    const fs::path file = out / (std::string(name) + ".svg");
    const Picture picture = show(file, std::string(name) + ".png");
    EXPECT_FALSE(picture.blank(0, 0, picture.width - 1, picture.height - 1));
    EXPECT_EQ(browser->errors(), std::vector<std::string>());
    if (std::string(name) == "opamp") {
      // The logo fills its box: the copied image was found and shown.
      const Placement place = Placement::of(readFile(file));
      EXPECT_TRUE(picture.inkNear(place.x(1300), place.y(400), 0));
    }
  }
}

// How many cards the report shows, and how many of them are drawn, once at least `drawn` drawings
// are there (they are made as soon as the browser finds their cards in sight) or 10 s have passed.
json cardCounts(Chromium& browser, int drawn = 0) {
  return browser.evaluate(
      "new Promise(done => { const start = performance.now(); (function look() {"
      "const counts = { cards: document.querySelectorAll('.card').length,"
      "shown: document.querySelectorAll('.card:not([hidden])').length,"
      "drawn: document.querySelectorAll('.drawing svg').length,"
      "summary: document.getElementById('summary').textContent };"
      "if (counts.drawn >= " + std::to_string(drawn) + " || performance.now() - start > 10000) done(counts);"
      "else setTimeout(look, 20); })(); })");
}

void setFilter(Chromium& browser, const std::string& text, bool onlyProblems) {
  browser.evaluate("(() => { const f = document.getElementById('filter'); f.value = " + json(text).dump() +
                   "; f.dispatchEvent(new Event('input'));"
                   "const p = document.getElementById('only-problems'); if (p.checked !== " +
                   (onlyProblems ? "true" : "false") + ") p.click(); })()");
}

TEST_F(BrowserTest, ReportShowsEveryExampleAndFilters) {
  TempDir dir;
  const fs::path report = dir.path() / "report.html";
  ASSERT_EQ(runTool({"report", "-o", report.string(), kExamples.string()}).exitCode, 1);
  browser = std::make_unique<Chromium>(*browserPath, 1100, 700);
  browser->load(fileUrl(report));
  json counts = cardCounts(*browser, 4);
  EXPECT_EQ(counts["cards"], 4);
  EXPECT_EQ(counts["drawn"], 4);
  EXPECT_EQ(counts["summary"], "4 symbols, 1 with problems");
  const std::string png = browser->screenshot();
  keep(png, "report.png");
  const Picture picture = Picture::fromPng(png);
  EXPECT_FALSE(picture.blank(0, 100, picture.width - 1, picture.height - 1));

  setFilter(*browser, "NAND", false);
  EXPECT_EQ(cardCounts(*browser)["shown"], 1);
  setFilter(*browser, "", true);
  counts = cardCounts(*browser);
  EXPECT_EQ(counts["shown"], 1);
  EXPECT_EQ(browser->evaluate("document.querySelector('.card:not([hidden]) h2').textContent"), "broken");
  setFilter(*browser, "", false);
  EXPECT_EQ(cardCounts(*browser)["shown"], 4);
  EXPECT_EQ(browser->errors(), std::vector<std::string>());
}

// A library of 10,000 symbols, the examples over and over: the page opens and filters quickly
// because drawings are made only for the cards in sight. Prints the times it measured.
TEST_F(BrowserTest, LargeReportStaysUsable) {
  constexpr int kSymbols = 10000;
  TempDir dir;
  const fs::path library = dir.path() / "library";
  std::vector<std::string> sources;
  for (const char* name : {"nand2", "opamp", "conn40"}) sources.push_back(readFile(kExamples / (std::string(name) + ".css")));
  fs::create_directories(library / "images");
  fs::copy_file(kExamples / "images" / "logo.bmp", library / "images" / "logo.bmp");
  for (int i = 0; i < kSymbols; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "sym%05d.css", i);
    std::ofstream(library / name, std::ios::binary) << sources[static_cast<std::size_t>(i) % sources.size()];
  }
  const fs::path report = dir.path() / "report.html";
  ASSERT_EQ(runTool({"report", "-o", report.string(), library.string()}).exitCode, 0);

  browser = std::make_unique<Chromium>(*browserPath, 1280, 900);
  const auto loadStart = std::chrono::steady_clock::now();
  const auto loadTime = browser->load(fileUrl(report));
  const json timing = browser->evaluate(
      "(() => { const n = performance.getEntriesByType('navigation')[0];"
      "return { domContentLoaded: n.domContentLoadedEventEnd, load: n.loadEventEnd }; })()");
  json counts = cardCounts(*browser, 1);
  const auto drawnTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - loadStart);
  EXPECT_EQ(counts["cards"], kSymbols);
  EXPECT_GT(counts["drawn"], 0);
  EXPECT_LT(counts["drawn"], 200);

  const auto filterStart = std::chrono::steady_clock::now();
  setFilter(*browser, "sym09999", false);
  counts = cardCounts(*browser, 1);
  const auto filterTime = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - filterStart);
  EXPECT_EQ(counts["shown"], 1);
  EXPECT_EQ(browser->errors(), std::vector<std::string>());

  std::printf("report of %d symbols, %.1f MB: loaded in %lld ms (DOMContentLoaded at %.0f ms, load event at %.0f ms), "
              "first drawings after %lld ms; filtering to one card took %lld ms\n",
              kSymbols, static_cast<double>(fs::file_size(report)) / 1e6, static_cast<long long>(loadTime.count()),
              timing["domContentLoaded"].get<double>(), timing["load"].get<double>(),
              static_cast<long long>(drawnTime.count()), static_cast<long long>(filterTime.count()));
  RecordProperty("load_ms", static_cast<int>(loadTime.count()));
}

}  // namespace
