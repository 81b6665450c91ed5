/*
 * Checks the defaults, the copying and the class names of the small record classes for lines,
 * pins, properties and bubble groups. The records are built directly, with no file read. The copy
 * tests change or delete the source and then read the copy, which tells objects that a record owns
 * from list elements it merely points at. The order of the deletes matters there, because a copy
 * that still shared an owned object would read freed memory.
 */
#include <gtest/gtest.h>

#include "ClassIdentity.h"
#include "LACssRecords.h"

namespace {

TEST(CssRecordsTest, Defaults) {
  LACssThinLine thin;
  EXPECT_EQ(thin.color, 0);
  EXPECT_EQ(thin.lineStyle, -1);
  EXPECT_EQ(thin.extraValue, 0);
  LACssThickLine thick;
  EXPECT_EQ(thick.color, 0);
  EXPECT_EQ(thick.lineStyle, -1);
  LACssConnection pin;
  EXPECT_TRUE(pin.filled);
  EXPECT_FALSE(pin.bubbled);
  EXPECT_EQ(pin.height, 41);
  EXPECT_EQ(pin.justification.str(), "L");
  EXPECT_EQ(pin.rotation, 0);
  EXPECT_EQ(pin.bubbleLineStart.x, 0);
  EXPECT_EQ(pin.bubbleLineEnd.y, 0);
  EXPECT_EQ(pin.extraIndex, -1);
  ASSERT_NE(pin.extraText1, nullptr);
  ASSERT_NE(pin.extraText2, nullptr);
  ASSERT_NE(pin.extraList, nullptr);
  // Two distinct texts are needed: with one shared object, a write to the first would change the
  // second, and the destructor would delete it twice.
  EXPECT_NE(static_cast<void*>(pin.extraText1), static_cast<void*>(pin.extraText2));
  EXPECT_TRUE(pin.extraText1->isEmpty());
  EXPECT_EQ(pin.extraList->getSize(), 0);
  LACssBubbleGroup group;
  // The group points at elements that belong to someone else, so its list must not delete them.
  EXPECT_FALSE(group.members.ownsEntries());
}

// Copies of a connection own their own texts and list; the list elements are shared. Under the
// address sanitizer this also shows that every owned object is deleted exactly once.
TEST(CssRecordsTest, ConnectionCopiesAreDeep) {
  LBString shared("element");
  auto* source = new LACssConnection();
  source->name = "A1";
  source->height = 12;
  *source->extraText1 = "one";
  *source->extraText2 = "two";
  source->extraList->add(&shared);
  source->extraIndex = 3;

  struct Copy {
    const char* how;
    LACssConnection* copy;
  } copies[] = {
      {"pointer constructor", new LACssConnection(source)},
      {"copy constructor", new LACssConnection(*source)},
      {"assignment", new LACssConnection()},
  };
  // With one element already in the target, an assignment that appended would leave two and fail
  // the size check of 1 below.
  copies[2].copy->extraList->add(source);  // emptied by the assignment
  LBString* ownText = copies[2].copy->extraText1;
  *copies[2].copy = *source;
  EXPECT_EQ(copies[2].copy->extraText1, ownText) << "assignment keeps the target's own objects";

  for (const Copy& c : copies) {
    SCOPED_TRACE(c.how);
    EXPECT_EQ(c.copy->name.str(), "A1");
    EXPECT_EQ(c.copy->height, 12);
    EXPECT_EQ(c.copy->extraIndex, 3);
    EXPECT_NE(c.copy->extraText1, source->extraText1);
    EXPECT_NE(c.copy->extraList, source->extraList);
    EXPECT_EQ(c.copy->extraText1->str(), "one");
    EXPECT_EQ(c.copy->extraText2->str(), "two");
    ASSERT_EQ(c.copy->extraList->getSize(), 1);
    EXPECT_EQ(c.copy->extraList->getAt(0), &shared);
    *c.copy->extraText1 = "changed";
    EXPECT_EQ(source->extraText1->str(), "one");
  }
  // The source goes first, so a copy that had kept a pointer to its list would now read freed
  // memory. The shared element lives on the stack and outlasts them all.
  delete source;
  for (const Copy& c : copies) {
    EXPECT_EQ(c.copy->extraList->getAt(0), &shared);
    delete c.copy;
  }
  EXPECT_EQ(shared.str(), "element");
}

TEST(CssRecordsTest, ValueCopies) {
  LACssPinProp pin;
  pin.name = "PIN_NUMBER";
  pin.value = "7";
  pin.location.x = 4;
  LACssPinProp fromPointer(&pin);
  pin.value = "8";
  EXPECT_EQ(fromPointer.value.str(), "7");
  EXPECT_EQ(fromPointer.name.str(), "PIN_NUMBER");
  EXPECT_EQ(fromPointer.location.x, 4);

  LACssText text;
  text.text = "abc";
  LACssText other(text);
  text.text.upperCase();
  EXPECT_EQ(other.text.str(), "abc");
}

TEST(CssRecordsTest, BubbleGroupCopiesShareTheElements) {
  LBString a("A"), b("B");
  auto* group = new LACssBubbleGroup();
  group->members.add(&a);
  group->members.add(&b);
  auto* copy = new LACssBubbleGroup(*group);
  EXPECT_NE(&copy->members, &group->members);
  ASSERT_EQ(copy->members.getSize(), 2);
  EXPECT_EQ(copy->members.getAt(1), &b);
  // Neither delete may touch a and b, which are stack objects; a list that owned its entries would
  // free them here, and twice.
  delete group;
  delete copy;
  EXPECT_EQ(a.str(), "A");
  EXPECT_EQ(b.str(), "B");
}

TEST(CssRecordsTest, ClassIdentity) {
  expectClassIdentity<LACssCoordinate>("LACssCoordinate");
  expectClassIdentity<LACssThinLine>("LACssThinLine");
  expectClassIdentity<LACssThickLine>("LACssThickLine");
  expectClassIdentity<LACssArc>("LACssArc");
  expectClassIdentity<LACssText>("LACssText");
  expectClassIdentity<LACssImage>("LACssImage");
  expectClassIdentity<LACssConnection>("LACssConnection");
  expectClassIdentity<LACssBodyProp>("LACssBodyProp");
  expectClassIdentity<LACssPinProp>("LACssPinProp");
  expectClassIdentity<LACssBubbleGroup>("LACssBubbleGroup");
  LACssArc arc;
  LACssThinLine line;
  // A check that answered true for each name would pass the first line and fail the second.
  EXPECT_TRUE(arc.isKindOf("LACssArc"));
  EXPECT_FALSE(line.isKindOf("LACssArc"));
}

}  // namespace
