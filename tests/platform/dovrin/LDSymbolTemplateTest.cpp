// Symbol templates of the data model: the walk of a template visitor, text attributes by declared
// position, and the two owning lists of a pin property template.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dovrin/dovrin.h"

namespace {

// Notes every visit as "start <Class>" or "end <Class>", with the object's first text when it has one.
class RecordingVisitor : public LDTemplateObjectVisitor {
 public:
  explicit RecordingVisitor(LBStatus* status) : LDTemplateObjectVisitor(status, nullptr) {}

// Each row of the included table expands to a pair of overrides, so a row for LDSymbolPinTemplate
// notes "start LDSymbolPinTemplate" from visitStart and "end LDSymbolPinTemplate" from visit.
// TextCount is part of the row's form but is not used here.
#define LD_TEMPLATE_CLASS(Class, TextCount)             \
  LBStatus* visitStart##Class(Class* object) override { \
    return note("start " #Class, object);               \
  }                                                     \
  LBStatus* visit##Class(Class* object) override {      \
    return note("end " #Class, object);                 \
  }
#include "dovrin/LDTemplateVisitTable.def"
#undef LD_TEMPLATE_CLASS

  std::vector<std::string> seen;

 private:
  LBStatus* note(const char* what, const LDTemplateObject* object) {
    // Text positions count from 1. A class without texts, such as LDSymbolTemplate, gives null
    // here, so null is tested before isEmpty and the note is then the class name alone.
    const LBString* first = object->getText(1);
    seen.push_back(std::string(what) + (first != nullptr && !first->isEmpty() ? " " + first->str() : ""));
    return getStatus();
  }
};

TEST(LDSymbolTemplate, WalkVisitsChildrenButNotListElements) {
  LDSymbolTemplate root;
  root.addChild(new LDSymbolGraphicTemplate({"g"}));
  auto* properties = new LDSymbolPropertyTemplate({"p"});
  properties->addChild(new LDSymbolPropertyTemplateData({"d"}));
  root.addChild(properties);
  auto* pins = new LDSymbolPinPropertyTemplate({"pp"});
  // These two elements go into the template's lists and not among its children, so neither
  // "listed" nor "mapped" may turn up between the start and end of "pp".
  pins->addPinProperty(new LDSymbolPinPropertyTemplateData({"listed"}));
  pins->addPinTypeMapping(new LDSymbolPinTypeMapping({"mapped"}));
  root.addChild(pins);
  root.addChild(new LDSymbolPinTemplate({"n"}));
  // A plain tree node is a legal child but has no row to be visited by. The walk must pass over it
  // without a note and still end the root.
  root.addChild(new LBTreeNode("not a template object"));

  LBStatus status;
  RecordingVisitor visitor(&status);
  // The walk hands back the very status object the visitor was made with, so pointers are
  // compared.
  EXPECT_EQ(root.accept(&visitor), &status);
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{
                              "start LDSymbolTemplate",
                              "start LDSymbolGraphicTemplate g",
                              "end LDSymbolGraphicTemplate g",
                              "start LDSymbolPropertyTemplate p",
                              "start LDSymbolPropertyTemplateData d",
                              "end LDSymbolPropertyTemplateData d",
                              "end LDSymbolPropertyTemplate p",
                              "start LDSymbolPinPropertyTemplate pp",
                              "end LDSymbolPinPropertyTemplate pp",
                              "start LDSymbolPinTemplate n",
                              "end LDSymbolPinTemplate n",
                              "end LDSymbolTemplate",
                          }));
}

TEST(LDSymbolTemplate, TextsByDeclaredPosition) {
  struct Case {
    const char* what;
    LDTemplateObject* object;
    // The number of texts the class declares, which is also its last valid position.
    int count;
  } cases[] = {
      {"template", new LDSymbolTemplate(), 0},
      {"graphic", new LDSymbolGraphicTemplate(), 8},
      {"property template", new LDSymbolPropertyTemplate(), 2},
      {"property data", new LDSymbolPropertyTemplateData(), 8},
      {"pin", new LDSymbolPinTemplate(), 9},
      {"pin property template", new LDSymbolPinPropertyTemplate(), 2},
      {"pin property data", new LDSymbolPinPropertyTemplateData(), 8},
      {"type mapping", new LDSymbolPinTypeMapping(), 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.object->getTextCount(), c.count);
    // Valid positions run from 1 to count, so both neighbours of that range give null, while an
    // unset text inside it is an empty string. For the template row, with count 0, position 1 is
    // already outside and the loop below does not run.
    EXPECT_EQ(c.object->getText(0), nullptr);
    EXPECT_EQ(c.object->getText(c.count + 1), nullptr);
    for (int i = 1; i <= c.count; ++i) EXPECT_TRUE(c.object->getText(i)->isEmpty());
    // Writing one past the last position must change nothing. The row's object is freed straight
    // after, and the EXPECT checks above never leave the loop early, so each one is reached.
    c.object->setText(c.count + 1, "ignored");
    delete c.object;
  }

  // Texts are taken in declared order; null starts empty and texts beyond the count are ignored.
  LDSymbolPinTypeMapping mapping({"one", nullptr, "three", "four"});
  // Four texts meet three positions: "four" is dropped, and the null keeps its place, so "three"
  // stays at position 3 and does not move up to 2.
  EXPECT_EQ(mapping.getText(1)->str(), "one");
  EXPECT_TRUE(mapping.getText(2)->isEmpty());
  EXPECT_EQ(mapping.getText(3)->str(), "three");
  mapping.setText(2, "two");
  // Null clears a text that was set, leaving it empty.
  mapping.setText(3, nullptr);
  EXPECT_EQ(mapping.getText(2)->str(), "two");
  EXPECT_TRUE(mapping.getText(3)->isEmpty());
}

// The lists own their elements: an element held anywhere else would be deleted twice, so it is
// refused and stays the caller's.
TEST(LDSymbolTemplate, PinPropertyListsTakeOnlyFreeElements) {
  // Made on the heap so that it can be deleted while the tree below still lives.
  auto* pins = new LDSymbolPinPropertyTemplate();
  auto* first = new LDSymbolPinPropertyTemplateData({"a"});
  EXPECT_TRUE(pins->addPinProperty(first));
  EXPECT_EQ(first->getListOwner(), pins);
  EXPECT_FALSE(pins->addPinProperty(first)) << "already listed";
  EXPECT_FALSE(pins->addPinProperty(nullptr));

  LDSymbolPinPropertyTemplate other;
  EXPECT_FALSE(other.addPinProperty(first)) << "listed by another template";

  LDSymbolTemplate tree;
  // This element has a parent but no list owner, so the refusal has to look at both kinds of
  // ownership.
  auto* inTree = new LDSymbolPinTypeMapping();
  tree.addChild(inTree);
  EXPECT_FALSE(pins->addPinTypeMapping(inTree)) << "owned by a tree";

  ASSERT_TRUE(pins->addPinTypeMapping(new LDSymbolPinTypeMapping({"m"})));
  // One element in each list shows that the refused calls added nothing.
  EXPECT_EQ(pins->getPinPropertyList()->getSize(), 1);
  EXPECT_EQ(pins->getPinTypeMappingList()->getSize(), 1);
  delete pins;  // deletes both elements; the sanitizers see each freed once
  // Reads the refused element after the template is gone; had the list taken it, this would touch
  // freed memory.
  EXPECT_EQ(inTree->getParent(), &tree);
}

}  // namespace
