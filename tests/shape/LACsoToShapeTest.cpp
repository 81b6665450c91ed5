#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <limits>
#include <random>
#include <string>
#include <type_traits>

#include "LACsoShapeGeometry.h"
#include "LACsoToShape.h"
#include "LAPinShapeText.h"
#include "TempDir.h"
#include "dovrin/LDPinShape.h"
#include "mfc/CMemFile.h"

namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::filesystem::path kData = std::filesystem::path(QUILLMARK_TEST_DATA) / "shape";

// A reader owns its tree and its path; a copy would share them.
static_assert(!std::is_copy_constructible_v<LACsoToShape> && !std::is_copy_assignable_v<LACsoToShape>);

// Header values that a template must overwrite to change.
void preset(LDPinShape& shape) {
  shape.setName("preset");
  shape.headerPointOne.set(-1, -1);
  shape.headerPointTwo.set(-2, -2);
  shape.setOrientation("o");
  shape.setAllignment("a");
  shape.pinNumberLocation.set(-3, -3);
  shape.headerText = "h";
}

struct Read {
  std::string shape;  // LAPinShapeText without its type and path lines
  bool applied;
  int skipped;
  std::string error;
};

std::string withoutTypeAndPath(const std::string& text) {
  std::size_t second = text.find('\n', text.find('\n') + 1);
  return text.substr(second + 1);
}

Read readWith(LACsoToShape& reader, LDPinShape& shape) {
  LBStatus status;
  reader.parse(&status);
  return {withoutTypeAndPath(LAPinShapeText(shape)), reader.wasApplied(), reader.getSkippedFigures(),
          reader.getError().str()};
}

Read readFile(const std::filesystem::path& file) {
  LDPinShape shape;
  preset(shape);
  LBString path(file.c_str());
  LACsoToShape reader(&path, &shape);
  return readWith(reader, shape);
}

Read readMemory(const std::string& bytes, const char* name = "t.pso") {
  LDPinShape shape;
  preset(shape);
  CMemFile file(bytes);
  LBString path(name);
  LACsoToShape reader(&file, &path, &shape);
  return readWith(reader, shape);
}

const char* const kPresetHeader =
    "name=\"preset\"\nheaderPointOne=(-1,-1)\nheaderPointTwo=(-2,-2)\norientation=\"o\"\nallignment=\"a\"\n"
    "pinNumberLocation=(-3,-3)\nheaderText=\"h\"\nboundingBox=(0,0,0,0)\n";
const char* const kFigureHeader =
    "name=\"F\"\nheaderPointOne=(1,2)\nheaderPointTwo=(3,4)\norientation=\"left\"\nallignment=\"top\"\n"
    "pinNumberLocation=(5,6)\nheaderText=\"lib\"\n";

struct FixtureCase {
  const char* file;
  std::string shape;
  bool applied = true;
};

TEST(LACsoToShapeTest, FixtureTemplatesFillThePinShape) {
  const FixtureCase cases[] = {
      {"header_ten.pso",
       "name=\"P1\"\nheaderPointOne=(10,20)\nheaderPointTwo=(30,40)\norientation=\"left\"\nallignment="
       "\"top\"\n"
       "pinNumberLocation=(5,6)\nheaderText=\"lib\"\nboundingBox=(0,0,0,0)\ngraphics=1\n"
       // Item 7 has no effect; the figure's items come after the header's ten.
       "line from=(0,0) to=(100,0) style=1 color=4 width=2 identifier=17\n"},
      // Nine items before the first figure: the figure's first item is the tenth, the header text.
      {"header_nine.pso",
       "name=\"P9\"\nheaderPointOne=(10,20)\nheaderPointTwo=(30,40)\norientation=\"left\"\nallignment="
       "\"top\"\npinNumberLocation=(5,6)\nheaderText=\"77\"\nboundingBox=(0,0,0,0)\ngraphics=1\n"
       "line from=(77,0) to=(100,0) style=0 color=0 width=0 identifier=0\n"},
      {"header_three.pso",
       "name=\"P3\"\nheaderPointOne=(1,2)\nheaderPointTwo=(-2,-2)\norientation=\"o\"\nallignment=\"a\"\n"
       "pinNumberLocation=(-3,-3)\nheaderText=\"h\"\nboundingBox=(0,0,0,0)\ngraphics=0\n"},
      // Names in any case; images yield an empty item and hide their children.
      {"case_names.pso",
       "name=\"Case\"\nheaderPointOne=(0,0)\nheaderPointTwo=(1,2)\norientation=\"3\"\nallignment=\"4\"\n"
       "pinNumberLocation=(-3,-3)\nheaderText=\"h\"\nboundingBox=(0,0,0,0)\ngraphics=1\n"
       "line from=(1,2) to=(3,4) style=0 color=0 width=0 identifier=0\n"},
      // A root of another name that holds no template builds nothing.
      {"other_root.pso", std::string(kPresetHeader) + "graphics=0\n", false},
      // A template inside an element of another name is built, and only it.
      {"library.pso",
       "name=\"Dot\"\nheaderPointOne=(10,20)\nheaderPointTwo=(30,40)\norientation=\"left\"\nallignment="
       "\"top\"\npinNumberLocation=(5,6)\nheaderText=\"lib\"\nboundingBox=(0,0,0,0)\ngraphics=1\n"
       "arc center=(50,60) radii=(10,10) angles=(0,360) color=3\n"},
      // A template inside the template is built when it ends; the outer one builds its own figures
      // and its header, applied last, holds.
      {"nested_root.pso",
       "name=\"Outer\"\nheaderPointOne=(1,2)\nheaderPointTwo=(3,4)\norientation=\"right\"\nallignment="
       "\"bottom\"\npinNumberLocation=(7,8)\nheaderText=\"outer\"\nboundingBox=(0,0,0,0)\ngraphics=2\n"
       "line from=(0,0) to=(100,0) style=0 color=0 width=0 identifier=0\n"
       "line from=(0,5) to=(50,5) style=0 color=0 width=0 identifier=0\n"},
      // Items of nested figures flow up; a leaf hides its children; an empty container is an empty
      // item; unknown elements and a nested template yield no item; a leaf's commas split items.
      // The nested template is built first, when it ends.
      {"nesting.pso",
       "name=\"1\"\nheaderPointOne=(1,2)\nheaderPointTwo=(2,0)\norientation=\"\"\nallignment=\"5\"\n"
       "pinNumberLocation=(0,0)\nheaderText=\"h\"\nboundingBox=(0,0,0,0)\ngraphics=2\n"
       "line from=(3,3) to=(4,4) style=0 color=0 width=0 identifier=0\n"
       "line from=(1,1) to=(2,2) style=0 color=0 width=0 identifier=0\n"},
      {"figures.pso",
       std::string(kFigureHeader) +
           "boundingBox=(0,0,200,100)\ngraphics=9\n"
           "line from=(10,20) to=(30,40) style=0 color=0 width=0 identifier=0\n"
           "arc center=(50,60) radii=(10,10) angles=(0,360) color=3\n"
           "arc center=(1,2) radii=(3,3) angles=(90,180) color=5\n"
           "polygon points=3 (0,0) (10,0) (10,10)\n"
           "polygon points=3 (0,0) (10,0) (10,10)\n"
           "polyline points=2 (1,2) (3,4)\n"
           "line from=(0,0) to=(0,0) style=0 color=0 width=0 identifier=0\n"
           "polygon points=0\n"
           "comment text=\"\" box=(-2,2,2,-2) location=(0,0) degrees=0 rotation=0 justification=0 "
           "color=0\n"},
      {"comments.pso",
       std::string(kFigureHeader) +
           "boundingBox=(0,0,0,0)\ngraphics=9\n"
           "comment text=\"ABC\" box=(98,207,132,193) location=(100,200) degrees=0 rotation=0 "
           "justification=67 color=3\n"
           "comment text=\"ABC\" box=(93,202,107,168) location=(100,200) degrees=90 rotation=90 "
           "justification=67 "
           "color=3\n"
           "comment text=\"ABC\" box=(98,207,132,193) location=(100,200) degrees=180 rotation=180 "
           "justification=67 "
           "color=3\n"
           "comment text=\"ABC\" box=(93,202,107,168) location=(100,200) degrees=270 rotation=270 "
           "justification=67 "
           "color=3\n"
           "comment text=\"ABC\" box=(93,202,107,168) location=(100,200) degrees=180 rotation=180 "
           "justification=67 "
           "color=3\n"
           "comment text=\"ABC\" box=(93,202,107,168) location=(100,200) degrees=45 rotation=0 "
           "justification=67 "
           "color=3\n"
           // Size 7: half the size is 3.
           "comment text=\"ABC\" box=(98,205,123,194) location=(100,200) degrees=0 rotation=0 "
           "justification=67 color=3\n"
           "comment text=\"<b> _ampersand_\" box=(98,207,252,193) location=(100,200) degrees=0 rotation=0 "
           "justification=67 color=3\n"
           "comment text=\"spaced\" box=(93,202,107,138) location=(100,200) degrees=450 rotation=450 "
           "justification=67 color=3\n"},
      // Numbers saturate at the 32-bit range; the box is computed without overflow.
      {"saturation.cso",
       std::string(kFigureHeader) +
           "boundingBox=(0,0,0,0)\ngraphics=3\n"
           "line from=(2147483647,-2147483648) to=(2147483647,-2147483648) style=12 color=7 width=0 "
           "identifier=0\n"
           "comment text=\"ABC\" box=(1073741822,-2147483646,2147483647,-2147483648) "
           "location=(2147483647,-2147483648) degrees=2147483647 rotation=2147483610 justification=0 "
           "color=0\n"
           "comment text=\"ABC\" box=(-7,2,7,-32) location=(0,0) degrees=-2147483288 rotation=-2147483250 "
           "justification=0 color=0\n"},
  };
  for (const FixtureCase& c : cases) {
    SCOPED_TRACE(c.file);
    Read file = readFile(kData / c.file);
    EXPECT_EQ(file.shape, c.shape);
    EXPECT_EQ(file.applied, c.applied);
    EXPECT_EQ(file.error, "");
    Read memory = readMemory(::readFile(kData / c.file));
    EXPECT_EQ(memory.shape, file.shape);
  }
}

TEST(LACsoToShapeTest, TypeAndPathComeFromTheFileName) {
  struct Case {
    const char* path;
    const char* type;
    const char* shapePath;
  };
  const Case cases[] = {
      {"sym.pso", "PinShape", "sym"},
      {"sym.cso", "CustomShape", "sym"},
      {"sym.xml", "", "sym"},
      {"C:\\lib\\shapes\\sym.pso", "PinShape", "C:/lib/shapes/sym"},
      {"lib/shapes/sym.cso", "CustomShape", "lib/shapes/sym"},
      // Only the file name's dot starts an extension; a name without one is kept whole.
      {"lib.v2/sym", "", "lib.v2/sym"},
      {"sym", "", "sym"},
      {"shapes/xcso", "CustomShape", "shapes/xcso"},  // the ending, not the extension
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    LDPinShape shape;
    LBString path(c.path);
    LACsoToShape reader(&path, &shape);  // set before parse
    EXPECT_EQ(shape.getShapeType().str(), c.type);
    EXPECT_EQ(shape.getShapePath().str(), c.shapePath);
  }
}

// Reaches the walk operations that the reader keeps protected.
class WalkProbe : public LACsoToShape {
 public:
  using LACsoToShape::callChildFunction;
  using LACsoToShape::LACsoToShape;
  using LACsoToShape::processLeafObject;
  using LACsoToShape::processLine;
  using LACsoToShape::processNameValueObject;
};

std::string valueText(LBObject* value) {
  std::string text("none");
  if (value != nullptr) text.assign("\"").append(static_cast<LBString*>(value)->str()).append("\"");
  delete value;
  return text;
}

TEST(LACsoToShapeTest, WalkOperationsGiveTheJoinedValues) {
  LDPinShape shape;
  LBString path((kData / "nesting.pso").c_str());
  WalkProbe reader(&path, &shape);
  LBStatus status;
  reader.parse(&status);
  LBTreeNodeWrap* root = reader.getRootNode();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(valueText(reader.processNameValueObject(root)), "\"1,1,2,2,N,,5,a,b\"");
  auto child = [&](int i) { return static_cast<LBTreeNodeWrap*>(root->getChildAt(i)); };
  EXPECT_EQ(valueText(reader.callChildFunction(child(1))), "\"N\"");  // a leaf: its own text
  EXPECT_EQ(valueText(reader.callChildFunction(child(2))), "\"\"");   // an empty container
  EXPECT_EQ(valueText(reader.callChildFunction(child(3))), "none");   // an unknown element
  EXPECT_EQ(valueText(reader.callChildFunction(child(5))), "none");   // a nested template
  EXPECT_EQ(valueText(reader.processLeafObject(child(0))), "\"\"");   // a container's own text
  const int before = shape.getChildCount();
  EXPECT_EQ(valueText(reader.processLine(child(4))), "\"5\"");  // builds a line from "5"
  EXPECT_EQ(shape.getChildCount(), before + 1);
  // The tree is kept as the file spells it.
  EXPECT_EQ(child(0)->getName(), "figure");
  EXPECT_EQ(static_cast<LBString*>(static_cast<LBTreeNodeWrap*>(child(1))->getObject())->str(), "N");
}

// The element tree built directly from the hooks, one node per element as it starts.
class DirectTree : public LBXmlParser {
 public:
  explicit DirectTree(CMemFile* file) : LBXmlParser(file) {}
  ~DirectTree() override { delete root; }
  LBTreeNodeWrap* root = nullptr;

 protected:
  void processElementStart(LBString* name, LBString* text) override {
    auto* node = new LBTreeNodeWrap(name->getBuffer(), new LBString(*text), true);
    if (root == nullptr) root = node;
    if (open != nullptr) open->addChild(node, 1, -1);
    open = node;
  }
  void processElementEnd(LBString*) override { open = static_cast<LBTreeNodeWrap*>(open->getParent()); }

 private:
  LBTreeNodeWrap* open = nullptr;
};

// Names, texts and order of both trees, one line per node, depth by indent.
std::string treeText(const LBTreeNodeWrap* root) {
  std::string text;
  std::vector<std::pair<const LBTreeNodeWrap*, int>> stack;
  if (root != nullptr) stack.push_back({root, 0});
  while (!stack.empty()) {
    auto [node, depth] = stack.back();
    stack.pop_back();
    text.append(static_cast<std::size_t>(depth), ' ')
        .append(node->getName().str())
        .append("=")
        .append(static_cast<const LBString*>(node->getObject())->str())
        .append("\n");
    for (int i = node->getChildCount() - 1; i >= 0; --i)
      stack.push_back({static_cast<const LBTreeNodeWrap*>(node->getChildAt(i)), depth + 1});
  }
  return text;
}

// Asks for the tree in the middle of the parse: at the end of the element numbered `askAt`.
class EarlyAsker : public LACsoToShape {
 public:
  EarlyAsker(CMemFile* file, LBString* path, LDPinShape* shape, int askAt)
      : LACsoToShape(file, path, shape), askAt_(askAt) {}
  using LACsoToShape::processPinShapeTemplate;

 protected:
  void processElementEnd(LBString* name) override {
    if (ends_++ == askAt_) early = getRootNode();
    LACsoToShape::processElementEnd(name);
  }

 public:
  LBTreeNodeWrap* early = nullptr;

 private:
  int askAt_;
  int ends_ = 0;
};

// The template elements of a tree that no other one holds, in document order.
std::vector<LBTreeNodeWrap*> outermostTemplates(LBTreeNodeWrap* root) {
  std::vector<LBTreeNodeWrap*> found;
  std::vector<LBTreeNodeWrap*> stack{root};
  while (!stack.empty()) {
    LBTreeNodeWrap* node = stack.back();
    stack.pop_back();
    if (node->getName().compareNoCase("schematicsymbolporttemplate", false) == 0) {
      found.push_back(node);
      continue;
    }
    for (int i = node->getChildCount() - 1; i >= 0; --i) stack.push_back(static_cast<LBTreeNodeWrap*>(node->getChildAt(i)));
  }
  return found;
}

// Random templates: nested known and unknown elements in mixed case, texts with commas and blanks.
std::string generatedTemplate(unsigned seed) {
  std::mt19937 random(seed);
  const char* const names[] = {"PATH",
                               "pt",
                               "X",
                               "y",
                               "figure",
                               "Arc",
                               "radius",
                               "polygon",
                               "pointlist",
                               "commentgraphics",
                               "comment",
                               "size",
                               "rotation",
                               "other",
                               "image",
                               "name",
                               "schematicsymbolporttemplate",
                               "originalboundingbox",
                               "polyline",
                               "color"};
  std::string out = "<schematicsymbolporttemplate>";
  std::vector<std::string> open;
  for (int i = 0; i < 300; ++i) {
    const unsigned pick = random() % 10;
    if (pick < 4 && !open.empty()) {
      out.append("</").append(open.back()).append(">");
      open.pop_back();
    } else {
      open.emplace_back(names[random() % std::size(names)]);
      out.append("<").append(open.back()).append(">");
      if (random() % 2 != 0) {
        out.append(" ").append(std::to_string(static_cast<int>(random() % 400) - 200));
        if (pick > 7) out.append(",7 ");
      }
    }
  }
  while (!open.empty()) {
    out.append("</").append(open.back()).append(">");
    open.pop_back();
  }
  return out + "</schematicsymbolporttemplate>";
}

TEST(LACsoToShapeTest, TheNodeTreeIsTheTreeOfTheElementsAndGivesTheSamePinShape) {
  std::vector<std::pair<std::string, std::string>> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(kData)) {
    std::ifstream in(entry.path(), std::ios::binary);
    inputs.emplace_back(entry.path().filename().string(),
                        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()));
  }
  for (unsigned seed = 1; seed <= 20; ++seed)
    inputs.emplace_back("seed " + std::to_string(seed), generatedTemplate(seed));
  // More names than a reader looks through before it indexes them, each met again later.
  std::string many = "<schematicsymbolporttemplate>";
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 150; ++i) {
      std::string name("e");
      name.append(std::to_string(i * 7 % 150));
      many.append("<")
          .append(name)
          .append(">")
          .append(std::to_string(i))
          .append("<x>1</x></")
          .append(name)
          .append(">");
    }
  }
  inputs.emplace_back("many names", many.append("</schematicsymbolporttemplate>"));
  for (const auto& [name, bytes] : inputs) {
    SCOPED_TRACE(name);
    CMemFile file(bytes);
    DirectTree direct(&file);
    LBStatus status;
    direct.parse(&status);
    const std::string expected = treeText(direct.root);
    // Asked for after the parse, before the first end, and part-way.
    for (int askAt : {-1, 0, 5}) {
      SCOPED_TRACE(askAt);
      LDPinShape shape;
      LBString path("t.pso");
      EarlyAsker reader(&file, &path, &shape, askAt);
      reader.parse(&status);
      LBTreeNodeWrap* root = reader.getRootNode();
      if (reader.early != nullptr) {
        EXPECT_EQ(reader.early, root);  // built once, then kept
      }
      EXPECT_EQ(treeText(root), expected);
      EXPECT_EQ(reader.getRootName(), root != nullptr ? root->getName().view() : std::string_view());
      // The walk over the node tree builds the same pin shape as the walks during the parse: each
      // outermost template, which builds the ones inside it first.
      if (!reader.wasApplied()) continue;
      LDPinShape again;
      LBString samePath("t.pso");
      EarlyAsker walker(&file, &samePath, &again, -1);
      for (LBTreeNodeWrap* outermost : outermostTemplates(root)) walker.processPinShapeTemplate(outermost);
      EXPECT_EQ(withoutTypeAndPath(LAPinShapeText(again)), withoutTypeAndPath(LAPinShapeText(shape)));
    }
  }
}

TEST(LACsoToShapeTest, CommentArithmeticIsDefinedForEveryRotation) {
  using quillmark::shape::commentBox;
  using quillmark::shape::commentTurn;
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    double rotation;
    int degrees;
    int quarterTurns;
  };
  const Case cases[] = {
      {0, 0, 0},
      {90, 90, 1},
      {-90, 270, 3},
      {-180, 180, 2},
      {45, 45, 0},
      {std::nan(""), 0, 0},
      {kInf, 2147483647, 2147483647},
      {-kInf, -2147483647 - 1, -2147483647 - 1},
      {1e300, 2147483647, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rotation);
    auto turn = commentTurn(c.rotation);
    EXPECT_EQ(turn.degrees, c.degrees);
    EXPECT_EQ(turn.quarterTurns, c.quarterTurns);
    // NaN and the infinities are vertical text; the box stays in range.
    auto box = commentBox(3, 10, 100, 200, c.rotation);
    const bool horizontal = c.rotation == 0;
    EXPECT_EQ(box.x1, horizontal ? 98 : 93);
  }
  // Length times size far beyond 32 bits saturates.
  auto huge = commentBox(std::numeric_limits<int>::max(), std::numeric_limits<int>::max(), 0, 0, 0);
  EXPECT_EQ(huge.x2, std::numeric_limits<int>::max());
  auto hugeVertical = commentBox(std::numeric_limits<int>::max(), std::numeric_limits<int>::min(), 0, 0, 90);
  EXPECT_EQ(hugeVertical.y2, std::numeric_limits<int>::max());
}

std::string repeated(const std::string& text, int count) {
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) out += text;
  return out;
}

const std::string kTemplateStart = "<schematicsymbolporttemplate>";
const std::string kTemplateEnd = "</schematicsymbolporttemplate>";

TEST(LACsoToShapeTest, AMillionLevelsOfNestingAreReadWithoutRecursion) {
  const int depth = 1000000;
  std::string document = kTemplateStart + repeated("<figure>", depth) +
                         "<path><x>1</x><y>2</y><x>3</x><y>4</y></path>" + repeated("</figure>", depth) +
                         kTemplateEnd;
  Read read = readMemory(document);
  EXPECT_TRUE(read.applied);
  EXPECT_EQ(read.error, "");
  EXPECT_THAT(read.shape, StartsWith("name=\"1\"\nheaderPointOne=(2,3)\nheaderPointTwo=(4,-2)\n"));
  EXPECT_THAT(read.shape, HasSubstr("graphics=1\nline from=(1,2) to=(3,4)"));
  // Figures nested in figures a million deep: each is built, from its own first items.
  std::string paths =
      kTemplateStart + repeated("<path>", depth) + "<x>7</x>" + repeated("</path>", depth) + kTemplateEnd;
  Read chain = readMemory(paths);
  EXPECT_THAT(chain.shape, HasSubstr("graphics=1000000\n"));
  EXPECT_EQ(chain.skipped, 0);
  // Templates inside templates a million deep: each is built when it ends, and the line inside
  // the innermost one once.
  std::string templates = repeated(kTemplateStart + "<name>N</name>", depth) +
                          "<path><x>1</x><y>2</y><x>3</x><y>4</y></path>" + repeated(kTemplateEnd, depth);
  Read nested = readMemory(templates);
  EXPECT_TRUE(nested.applied);
  EXPECT_THAT(nested.shape, StartsWith("name=\"N\"\n"));
  EXPECT_THAT(nested.shape, HasSubstr("graphics=1\nline from=(1,2) to=(3,4)"));
}

// Every template builds its own figures, so the work limit holds for all the walks of one parse
// together: templates side by side, each around nested figures, cannot each take the whole limit.
TEST(LACsoToShapeTest, TemplatesOfOneFileShareOneWorkLimit) {
  std::string items = "0";
  for (int i = 1; i < 2000; ++i) items.append(",").append(std::to_string(i));
  const std::string oneTemplate =
      kTemplateStart + repeated("<polygon>", 200) + "<x>" + items + "</x>" + repeated("</polygon>", 200) + kTemplateEnd;
  const std::string document = "<library>" + repeated(oneTemplate, 50) + "</library>";
  LDPinShape shape;
  CMemFile file(document);
  LBString path("t.pso");
  LACsoToShape reader(&file, &path, &shape);
  LBStatus status;
  reader.parse(&status);
  EXPECT_TRUE(reader.wasApplied());
  EXPECT_GT(reader.getSkippedFigures(), 0);
  std::int64_t vertices = 0;
  for (int i = 0; i < shape.getChildCount(); ++i) {
    if (auto* polygon = dynamic_cast<LDPolygon*>(shape.getChildAt(i))) vertices += polygon->getPointList()->getSize();
  }
  // Each vertex took two items of at least two bytes each to read.
  EXPECT_LE(4 * vertices, LACsoToShape::workLimit(static_cast<std::int64_t>(document.size())));
  EXPECT_GT(vertices, 0);
}

TEST(LACsoToShapeTest, NestedFiguresCannotMultiplyTheWork) {
  // 2000 polygons inside one another around 10,000 items: built in full, they would hold ten million
  // vertices between them.
  std::string items = "0";
  for (int i = 1; i < 10000; ++i) items.append(",").append(std::to_string(i));
  std::string document = kTemplateStart + repeated("<polygon>", 2000) + "<x>" + items + "</x>" +
                         repeated("</polygon>", 2000) + kTemplateEnd;
  auto start = std::chrono::steady_clock::now();
  Read read = readMemory(document);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));  // a hang guard only
  EXPECT_TRUE(read.applied);
  EXPECT_GT(read.skipped, 1900);
  // The innermost polygons are built, each with every vertex.
  EXPECT_THAT(read.shape, HasSubstr("polygon points=5000 (0,1) (2,3)"));
  // The same with comment texts of a megabyte.
  std::string comments = kTemplateStart + repeated("<commentgraphics>", 1000) + "<comment>" +
                         std::string(1 << 20, 'c') + "</comment>" + repeated("</commentgraphics>", 1000) +
                         kTemplateEnd;
  Read texts = readMemory(comments);
  EXPECT_EQ(texts.error, "");
  EXPECT_GT(texts.skipped, 990);
}

TEST(LACsoToShapeTest, HostileTemplatesBuildNothingAndNeverCrash) {
  struct Case {
    const char* name;
    std::string document;
    const char* error;  // a part of the error, "" for none
  };
  std::string laughs = "<!DOCTYPE schematicsymbolporttemplate [<!ENTITY l0 \"lol,\">";
  for (int i = 1; i <= 9; ++i) {
    std::string reference("&l");
    reference.append(std::to_string(i - 1)).append(";");
    laughs.append("<!ENTITY l")
        .append(std::to_string(i))
        .append(" \"")
        .append(repeated(reference, 10))
        .append("\">");
  }
  laughs += "]>" + kTemplateStart + "<name>&l9;</name><path/>" + kTemplateEnd;
  const Case cases[] = {
      {"truncated", kTemplateStart + "<name>P</name><path><x>1</x>", "no element found"},
      {"not XML", "L 0 0 10 10 -1 4\n", "syntax error"},
      {"billion laughs", laughs, "amplification"},
      {"external entity",
       "<!DOCTYPE t [<!ENTITY e SYSTEM \"/etc/passwd\">]>" + kTemplateStart + "<name>&e;</name>" +
           kTemplateEnd,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Read read = readMemory(c.document);
    EXPECT_THAT(read.error, HasSubstr(c.error));
    EXPECT_THAT(read.shape, HasSubstr("graphics=0\n"));
    EXPECT_THAT(read.shape, testing::Not(HasSubstr("root:")));
  }
  // What was read before an error stays in the tree.
  LDPinShape shape;
  CMemFile file(kTemplateStart + "<name>P</name><path><x>1</x>");
  LBString path("t.pso");
  LACsoToShape reader(&file, &path, &shape);
  LBStatus status;
  reader.parse(&status);
  ASSERT_NE(reader.getRootNode(), nullptr);
  EXPECT_EQ(reader.getRootNode()->getChildCount(), 2);
  EXPECT_FALSE(reader.wasApplied());
}

TEST(LACsoToShapeTest, Utf16AndHugeTextsReadLikeAnyOther) {
  const std::string utf8 = ::readFile(kData / "header_ten.pso");
  std::string body = utf8.substr(utf8.find("?>") + 2);  // without the UTF-8 declaration
  std::string utf16 = "\xff\xfe";
  for (char c : body) {
    utf16 += c;
    utf16 += '\0';
  }
  EXPECT_EQ(readMemory(utf16).shape, readFile(kData / "header_ten.pso").shape);

  std::string big(50u << 20, 'n');
  Read huge = readMemory(kTemplateStart + "<name>" + big + "</name>" + kTemplateEnd);
  EXPECT_EQ(huge.error, "");
  EXPECT_EQ(huge.shape.size(),
            big.size() + readMemory(kTemplateStart + "<name></name>" + kTemplateEnd).shape.size());
}

}  // namespace
