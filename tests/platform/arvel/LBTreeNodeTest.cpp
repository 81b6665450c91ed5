// Unmade children of a tree node: made once, by whichever look comes first, in their places among
// the other children; counted, asked about and moved around without being made; never freed as
// nodes. Run under AddressSanitizer, a word taken for a node shows at once.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "arvel/LBTreeNode.h"

namespace {

// A node whose unmade children are numbers: the word of n is 2n + 1, and its child is named "n".
class NumberedNode : public LBTreeNode {
 public:
  explicit NumberedNode(int* deaths = nullptr) : deaths_(deaths) {}
  void addNumber(int n) { addUnmadeChild(static_cast<std::uintptr_t>(n) * 2 + 1); }
  LBTreeNode* view(int position) const { return makeChildView(peekChild(position)); }
  int made = 0;

 protected:
  LBTreeNode* makeChild(std::uintptr_t word, bool kept) const override {
    if (kept) ++const_cast<NumberedNode*>(this)->made;
    auto* child = new Counted(deaths_);
    child->setName(std::to_string(word / 2).c_str());
    return child;
  }
  bool isUnmadeChildKindOf(std::uintptr_t, const char* className) const override {
    return LBTreeNode::isClassKindOf(className);
  }
  bool unmadeChildHasName(std::uintptr_t word, const char* name) const override {
    return std::to_string(word / 2) == name;
  }

 private:
  class Counted : public LBTreeNode {
   public:
    explicit Counted(int* deaths) : deaths_(deaths) {}
    ~Counted() override {
      if (deaths_ != nullptr) ++*deaths_;
    }

   private:
    int* deaths_;
  };
  int* deaths_;
};

std::vector<std::string> namesOf(const LBTreeNode& node) {
  std::vector<std::string> names;
  for (int i = 0; i < node.getChildCount(); ++i) names.push_back(node.getChildAt(i)->getName().str());
  return names;
}

// Every way of handing out a child makes it, once, in its place; the same object comes back after.
TEST(LBTreeNodeTest, UnmadeChildrenAreMadeByTheFirstLookAndOnlyOnce) {
  struct Case {
    const char* what;
    std::function<LBTreeNode*(NumberedNode&)> look;  // gives child 1
  };
  const Case cases[] = {
      {"getChildAt", [](NumberedNode& n) { return n.getChildAt(1); }},
      {"findChild", [](NumberedNode& n) { return n.findChild("11"); }},
      {"child cursor",
       [](NumberedNode& n) {
         n.initChildIter();
         n.getNextChild();
         return n.getNextChild();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NumberedNode node;
    for (int n : {10, 11, 12}) node.addNumber(n);
    EXPECT_EQ(node.getChildCount(), 3);
    EXPECT_TRUE(node.isChildKindOf(1, "LBTreeNode"));
    EXPECT_FALSE(node.isChildKindOf(1, "LBString"));
    EXPECT_FALSE(node.isChildKindOf(3, "LBTreeNode"));
    EXPECT_EQ(node.made, 0) << "counting and asking make nothing";
    LBTreeNode* child = c.look(node);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->getName(), "11");
    EXPECT_EQ(child->getParent(), &node);
    EXPECT_TRUE(node.isChildMade(1));
    EXPECT_FALSE(node.isChildMade(2));
    const int madeByLook = node.made;
    EXPECT_EQ(node.getChildAt(1), child);
    EXPECT_EQ(node.findChild("11"), child);
    EXPECT_EQ(node.made, madeByLook);
    EXPECT_TRUE(node.isChildKindOf(1, "LBTreeNode"));
  }
}

// Inserting, appending and taking out other children move unmade ones with their places; a node's
// destruction frees the made children and passes over the words.
TEST(LBTreeNodeTest, UnmadeChildrenKeepTheirPlaces) {
  int deaths = 0;
  {
    NumberedNode node(&deaths);
    node.addNumber(1);
    node.addNumber(2);
    auto* first = new LBTreeNode("first");
    auto* middle = new LBTreeNode("middle");
    ASSERT_TRUE(node.addChild(first, 1, 0));
    ASSERT_TRUE(node.addChild(middle, 1, 2));
    node.addNumber(3);
    node.addChild(new LBTreeNode("last"));
    EXPECT_EQ(node.made, 0);
    ASSERT_TRUE(node.removeChild(middle));
    delete middle;
    EXPECT_FALSE(node.isChildMade(1));
    EXPECT_EQ(namesOf(node), (std::vector<std::string>{"first", "1", "2", "3", "last"}));
    EXPECT_EQ(node.made, 3);
    std::unique_ptr<LBTreeNode> taken(node.getChildAt(2));
    ASSERT_TRUE(node.removeChild(taken.get()));
    EXPECT_EQ(node.findChild("2"), nullptr);
    node.addNumber(4);
    EXPECT_EQ(node.findChild("4")->getName(), "4");
    taken.reset();
    EXPECT_EQ(deaths, 1);
    node.addNumber(5);  // left unmade: nothing to free
  }
  EXPECT_EQ(deaths, 4) << "1, 2, 3 and 4; 5 was never made";
}

// A view is made for its caller alone: it names the node as its parent, but the node neither holds
// nor frees it, and the child stays unmade.
TEST(LBTreeNodeTest, AViewIsItsCallersAlone) {
  int deaths = 0;
  NumberedNode node(&deaths);
  node.addNumber(7);
  std::unique_ptr<LBTreeNode> view(node.view(0));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getName(), "7");
  EXPECT_EQ(view->getParent(), &node);
  EXPECT_FALSE(node.isChildMade(0));
  EXPECT_NE(node.getChildAt(0), view.get());
  EXPECT_FALSE(node.removeChild(view.get()));
  view.reset();
  EXPECT_EQ(deaths, 1);
}

}  // namespace
