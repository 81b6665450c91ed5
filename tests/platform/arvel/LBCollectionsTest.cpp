// Copies of lists: a list that owns its entries holds entries of its own, one that does not refers
// to the other's. Run under AddressSanitizer, a shared entry shows as a use after free.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "arvel/LBCollections.h"
#include "arvel/LBTreeNode.h"

namespace {

using ::testing::ElementsAre;

std::unique_ptr<LBListString> listOf(std::initializer_list<const char*> texts, bool owns) {
  auto list = std::make_unique<LBListString>(owns, false, false, 0);
  for (const char* text : texts) list->add(new LBString(text));
  return list;
}

std::vector<std::string> textsOf(const LBListString& list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list.getSize(); ++i) texts.push_back(list.getStringAt(i)->str());
  return texts;
}

TEST(LBCollectionsTest, OwningCopiesOutliveTheirSource) {
  enum class How { Assigned, Constructed, ConstructedWithFlag };
  struct Case {
    const char* name;
    How how;
  };
  const Case cases[] = {
      {"copy = list", How::Assigned},
      {"LBListString copy(list)", How::Constructed},
      {"LBListOb copy(list, true)", How::ConstructedWithFlag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = listOf({"first", "second"}, true);
    std::unique_ptr<LBListOb> copy;
    switch (c.how) {
      case How::Assigned: {
        auto assigned = listOf({"replaced"}, true);
        *assigned = *source;
        copy = std::move(assigned);
        break;
      }
      case How::Constructed:
        copy = std::make_unique<LBListString>(*source);
        break;
      case How::ConstructedWithFlag:
        copy = std::make_unique<LBListOb>(*source, true);
        break;
    }
    ASSERT_EQ(copy->getSize(), 2);
    EXPECT_NE(copy->getAt(0), source->getAt(0));
    source.reset();
    EXPECT_EQ(static_cast<LBString*>(copy->getAt(0))->str(), "first");
    EXPECT_EQ(static_cast<LBString*>(copy->getAt(1))->str(), "second");
  }
}

TEST(LBCollectionsTest, ViewsReferToTheSameEntries) {
  auto owner = listOf({"a", "b"}, true);
  LBListString view(false, false, false, 0);
  view = *owner;
  EXPECT_EQ(view.getAt(1), owner->getAt(1));
  LBListOb constructedView(*owner, false);
  EXPECT_EQ(constructedView.getAt(0), owner->getAt(0));
  // A view copied from a view is a view too, and deletes nothing.
  LBListString viewOfView(view);
  EXPECT_FALSE(viewOfView.ownsEntries());
  EXPECT_EQ(viewOfView.getAt(0), owner->getAt(0));
}

// The entries of a view may be the very ones the owning list is about to delete.
TEST(LBCollectionsTest, AssigningAViewOfItsOwnEntries) {
  auto owner = listOf({"kept", "too"}, true);
  LBListString view(*owner, false);
  *owner = view;
  EXPECT_THAT(textsOf(*owner), ElementsAre("kept", "too"));
  LBListString& self = *owner;
  self = *owner;
  EXPECT_THAT(textsOf(*owner), ElementsAre("kept", "too"));
}

TEST(LBCollectionsTest, OwningCopiesKeepNullsAndLeaveOutWhatCannotBeCloned) {
  LBListOb owner(true);
  owner.add(new LBString("text"));
  owner.add(nullptr);
  owner.add(new LBTreeNode("no clone"));
  owner.add(new LBArrayWord());
  static_cast<LBArrayWord*>(owner.getAt(3))->add(7);
  LBListOb copy(owner, true);
  ASSERT_EQ(copy.getSize(), 3);
  EXPECT_EQ(static_cast<LBString*>(copy.getAt(0))->str(), "text");
  EXPECT_EQ(copy.getAt(1), nullptr);
  EXPECT_EQ(static_cast<LBArrayWord*>(copy.getAt(2))->getAt(0), 7);
  EXPECT_NE(copy.getAt(2), owner.getAt(3));
}

}  // namespace
