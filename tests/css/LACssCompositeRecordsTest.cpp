// The composite records: defaults, copies from a reference and from a pointer, what each record
// owns and destroys. Run under the address sanitizer, these also show that every owned object is
// deleted exactly once and that nothing leaks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ClassIdentity.h"
#include "LACssCompositeRecords.h"

namespace {

// An entry that notes its destruction in a log shared by the test.
class Tracked : public LBObject {
 public:
  // The log is only borrowed, so a test declares it before the objects that write to it; it then
  // outlives them.
  Tracked(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~Tracked() override { log_->push_back(name_); }
  const std::string& name() const { return name_; }

 protected:
  std::string name_;
  std::vector<std::string>* log_;
};

// A tracked entry that can duplicate itself.
class Clonable : public Tracked {
 public:
  using Tracked::Tracked;
  // The added apostrophe tells a clone from its source in the log: "object" becomes "object'".
  // Tracked has no clone() of its own, and so stands for entries that cannot be cloned.
  LBObject* clone() const override { return new Clonable(name_ + "'", log_); }
};

// A list whose destruction is noted, so the order in which a record destroys its lists shows.
class TrackedList : public LBListOb {
 public:
  TrackedList(std::string name, std::vector<std::string>* log, bool ownsEntries)
      : LBListOb(ownsEntries, false, false), name_(std::move(name)), log_(log) {}
  // Runs before the base class destructor, so the list's name is logged ahead of any entries that
  // the base deletes.
  ~TrackedList() override { log_->push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Does for a record's text members what TrackedList does for its lists.
class TrackedText : public LBString {
 public:
  TrackedText(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  ~TrackedText() override { log_->push_back(name_); }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Reads by index instead of getNext(), so a comparison does not depend on where the list's cursor
// stands.
std::vector<LBObject*> entriesOf(const LBListOb* list) {
  std::vector<LBObject*> entries;
  for (int i = 0; i < list->getSize(); ++i) entries.push_back(list->getAt(i));
  return entries;
}

TEST(CssCompositeRecords, Defaults) {
  LACssPolygon polygon;
  ASSERT_NE(polygon.list, nullptr);
  EXPECT_TRUE(polygon.list->ownsEntries());
  EXPECT_EQ(polygon.list->getSize(), 0);
  EXPECT_EQ(polygon.valueA, 0);
  EXPECT_EQ(polygon.valueB, 0);
  delete polygon.list;  // the host's to dispose of

  LACssRect rect;
  EXPECT_EQ(rect.valueA, 0);
  EXPECT_EQ(rect.valueB, 0);
  EXPECT_EQ(rect.cornerA.x, 0);
  EXPECT_EQ(rect.cornerB.y, 0);

  LACssTextShape text;
  ASSERT_NE(text.list, nullptr);
  // Unlike the polygon's list, this one does not own its entries, which is why later tests can put
  // stack objects into it.
  EXPECT_FALSE(text.list->ownsEntries());
  EXPECT_TRUE(text.text.isEmpty());

  LACssCustomShape custom;
  ASSERT_NE(custom.extraText1, nullptr);
  ASSERT_NE(custom.extraText2, nullptr);
  ASSERT_NE(custom.extraList, nullptr);
  // Two separate strings: the record deletes both, so a shared one would be deleted twice.
  EXPECT_NE(custom.extraText1, custom.extraText2);
  EXPECT_TRUE(custom.extraText1->isEmpty());
  EXPECT_FALSE(custom.extraList->ownsEntries());

  LACssGraphicalGroup group;
  EXPECT_EQ(group.valueA, 0);
  EXPECT_EQ(group.valueB, 0);
  for (LBListOb* list : {group.listA, group.listB, group.listC}) {
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->ownsEntries());
    EXPECT_EQ(list->getSize(), 0);
  }
  EXPECT_NE(group.listA, group.listB);

  LACssConnectionObj connection;
  EXPECT_EQ(connection.object, nullptr);
  // True is the default, so the copy test below uses false to show that the flag is really copied.
  EXPECT_TRUE(connection.flag);
  for (LBListOb* list : {connection.listA, connection.listB, connection.listC}) {
    ASSERT_NE(list, nullptr);
    // The connection's lists own their entries while the group's do not, and the copies of the two
    // records differ accordingly.
    EXPECT_TRUE(list->ownsEntries());
    EXPECT_EQ(list->getSize(), 0);
  }
}

// A polygon's list is not its own: copies share it, and it outlives every record.
TEST(CssCompositeRecords, PolygonListOutlivesTheRecords) {
  std::vector<std::string> log;
  auto* polygon = new LACssPolygon();
  LBListOb* list = polygon->list;
  list->add(new Tracked("point", &log));
  polygon->valueA = 3;
  auto* copy = new LACssPolygon(*polygon);
  LACssPolygon assigned;
  // The assignment below overwrites this pointer without deleting the list, so it is kept here to
  // be deleted by hand.
  LBListOb* ownList = assigned.list;
  assigned = *polygon;
  EXPECT_EQ(copy->list, list);
  EXPECT_EQ(assigned.list, list);
  EXPECT_EQ(copy->valueA, 3);
  delete polygon;
  delete copy;
  // The list owns its entry, so a record that deleted the list would have logged "point" by now.
  EXPECT_TRUE(log.empty());
  // Puts the cursor at the start, so that getNext() returns the first entry.
  list->initPosition(nullptr);
  EXPECT_EQ(static_cast<Tracked*>(list->getNext(nullptr))->name(), "point");
  // `assigned` still points to this list when it goes out of scope; that is harmless only because
  // a polygon's destructor leaves its list alone.
  delete list;
  delete ownList;
  EXPECT_EQ(log, (std::vector<std::string>{"point"}));
}

TEST(CssCompositeRecords, RectCopies) {
  // Changes one coordinate in each corner and one value, so a copy that missed a member would
  // still show its default 0.
  LACssRect rect;
  rect.cornerA.x = 1;
  rect.cornerB.y = 2;
  rect.valueB = 7;
  LACssRect copy(rect);
  LACssRect assigned;
  assigned = rect;
  for (const LACssRect* r : {&copy, &assigned}) {
    EXPECT_EQ(r->cornerA.x, 1);
    EXPECT_EQ(r->cornerB.y, 2);
    EXPECT_EQ(r->valueB, 7);
  }
}

// Copies of a text shape, a custom shape and a graphical group, from a reference, by assignment
// and from a pointer, get lists of their own holding the same entries; destroying the source
// leaves the copies and the entries usable.
TEST(CssCompositeRecords, ShapeCopiesOwnTheirLists) {
  std::vector<std::string> log;
  // Both live on the stack, so a list that deleted its entries would destroy them a second time.
  // The log stays empty as long as none does.
  Tracked a("a", &log), b("b", &log);

  auto* text = new LACssTextShape();
  text->valueA = 5;
  text->location.x = 10;
  text->location.y = 20;
  text->text = "label";
  text->list->add(&a);
  text->list->add(&b);
  // One copy for each way of copying: from a reference, from a pointer, and by assignment to a
  // record that already has a list.
  std::vector<LACssTextShape*> textCopies = {new LACssTextShape(*text), new LACssTextShape(text),
                                             new LACssTextShape()};
  *textCopies[2] = *text;
  // The pointer copy reads the source with getNext(), which leaves that cursor at the end. Code
  // that is partway through the same list would lose its place.
  EXPECT_EQ(text->list->getNext(nullptr), nullptr) << "the pointer copy walked the source's own cursor";
  // Deleted before the copies are looked at, so a list still shared with the source would show as
  // a use after free.
  delete text;
  for (LACssTextShape* copy : textCopies) {
    EXPECT_EQ(copy->valueA, 5);
    EXPECT_EQ(copy->location.y, 20);
    EXPECT_EQ(copy->text.str(), "label");
    EXPECT_EQ(entriesOf(copy->list), (std::vector<LBObject*>{&a, &b}));
    EXPECT_FALSE(copy->list->ownsEntries());
    delete copy;
  }

  auto* custom = new LACssCustomShape();
  *custom->extraText1 = "abc";
  custom->extraList->add(&b);
  custom->location.x = -4;
  std::vector<LACssCustomShape*> customCopies = {new LACssCustomShape(*custom), new LACssCustomShape(custom),
                                                 new LACssCustomShape()};
  *customCopies[2] = *custom;
  // The pointers are compared while the source is alive; once it is deleted, its addresses could
  // be used again.
  for (LACssCustomShape* copy : customCopies) {
    EXPECT_NE(copy->extraText1, custom->extraText1);
    EXPECT_NE(copy->extraList, custom->extraList);
  }
  delete custom;
  for (LACssCustomShape* copy : customCopies) {
    EXPECT_EQ(copy->extraText1->str(), "abc");
    // Only extraText1 was given a text, so this also catches a copy that mixes up the two strings.
    EXPECT_TRUE(copy->extraText2->isEmpty());
    EXPECT_EQ(copy->location.x, -4);
    EXPECT_EQ(entriesOf(copy->extraList), (std::vector<LBObject*>{&b}));
    delete copy;
  }

  auto* group = new LACssGraphicalGroup();
  group->valueA = 1;
  group->valueB = 2;
  group->location.x = 30;
  // The three lists get different contents, {a}, none and {b, a}, so that swapped lists would
  // show. The reversed order in listC shows that order is kept.
  group->listA->add(&a);
  group->listC->add(&b);
  group->listC->add(&a);
  std::vector<LACssGraphicalGroup*> groupCopies = {new LACssGraphicalGroup(*group),
                                                   new LACssGraphicalGroup(group), new LACssGraphicalGroup()};
  *groupCopies[2] = *group;
  delete group;
  for (LACssGraphicalGroup* copy : groupCopies) {
    EXPECT_EQ(copy->valueA, 1);
    EXPECT_EQ(copy->valueB, 2);
    EXPECT_EQ(copy->location.x, 30);
    EXPECT_EQ(entriesOf(copy->listA), (std::vector<LBObject*>{&a}));
    EXPECT_TRUE(copy->listB->isEmpty());
    EXPECT_EQ(entriesOf(copy->listC), (std::vector<LBObject*>{&b, &a}));
    delete copy;
  }
  EXPECT_TRUE(log.empty()) << "no record deletes the entries of a list that does not own them";
}

TEST(CssCompositeRecords, PointerCopiesOfNullSourcesAndMembers) {
  // The pointer constructor accepts null and leaves a record with its own list, as a default one
  // has.
  LACssTextShape fromNull(static_cast<LACssTextShape*>(nullptr));
  EXPECT_NE(fromNull.list, nullptr);
  LACssCustomShape custom;
  // Deleted before it is set to null, or the default string would leak.
  delete custom.extraText1;
  custom.extraText1 = nullptr;
  delete custom.extraList;
  custom.extraList = nullptr;
  // The same source gives two results: the pointer copy keeps fresh, empty members where the
  // source has null, while the reference copy takes over the null.
  LACssCustomShape fromPointer(&custom);
  ASSERT_NE(fromPointer.extraText1, nullptr);
  ASSERT_NE(fromPointer.extraList, nullptr);
  LACssCustomShape fromReference(custom);
  EXPECT_EQ(fromReference.extraText1, nullptr) << "a null member stays null in a copy";
  EXPECT_EQ(fromReference.extraList, nullptr);
  ASSERT_NE(fromReference.extraText2, nullptr);
  LACssGraphicalGroup group(static_cast<LACssGraphicalGroup*>(nullptr));
  EXPECT_NE(group.listC, nullptr);
}

// Each block destroys one record at its closing brace, so the log holds the four records one after
// another. The default members are deleted before tracked ones replace them, as the record deletes
// only what it points to at the end.
TEST(CssCompositeRecords, DestructionOrder) {
  std::vector<std::string> log;
  {
    LACssTextShape text;
    delete text.list;
    text.list = new TrackedList("list", &log, false);
  }
  {
    LACssCustomShape custom;
    delete custom.extraText1;
    delete custom.extraText2;
    delete custom.extraList;
    custom.extraText1 = new TrackedText("extraText1", &log);
    custom.extraText2 = new TrackedText("extraText2", &log);
    custom.extraList = new TrackedList("extraList", &log, false);
  }
  {
    LACssGraphicalGroup group;
    for (LBListOb** list : {&group.listA, &group.listB, &group.listC}) delete *list;
    group.listA = new TrackedList("listA", &log, false);
    group.listB = new TrackedList("listB", &log, false);
    group.listC = new TrackedList("listC", &log, false);
  }
  {
    LACssConnectionObj connection;
    for (LBListOb** list : {&connection.listA, &connection.listB, &connection.listC}) delete *list;
    connection.listA = new TrackedList("listA", &log, true);
    connection.listB = new TrackedList("listB", &log, true);
    connection.listC = new TrackedList("listC", &log, true);
    // An entry in the middle list and an object of its own show where each falls in the order.
    connection.listB->add(new Tracked("entry of listB", &log));
    connection.object = new Tracked("object", &log);
  }
  // The last five names are the connection's: its object goes after listB and its entries but
  // before listC.
  EXPECT_EQ(log, (std::vector<std::string>{"list", "extraText1", "extraText2", "extraList", "listA", "listB",
                                           "listC", "listA", "listB", "entry of listB", "object", "listC"}))
      << "a list's entries go with the list, after its own destructor";
}

// A connection object owns its object and, through its lists, their entries. A copy gets clones of
// what can be cloned and leaves the rest out, so the two records never delete the same object.
TEST(CssCompositeRecords, ConnectionObjCopiesOwnOnlyClones) {
  std::vector<std::string> log;
  auto* source = new LACssConnectionObj();
  // The source mixes both kinds: listA holds one entry that can be cloned and one that cannot, and
  // listC only one that cannot.
  source->object = new Clonable("object", &log);
  source->listA->add(new Clonable("entry", &log));
  source->listA->add(new Tracked("plain", &log));
  source->listC->add(new Tracked("plain C", &log));
  source->flag = false;

  auto* copy = new LACssConnectionObj(*source);
  auto* assigned = new LACssConnectionObj();
  // Gives the target something to lose, so that the assignment has to dispose of it.
  assigned->object = new Tracked("replaced object", &log);
  assigned->listB->add(new Tracked("replaced entry", &log));
  *assigned = *source;
  EXPECT_EQ(log, (std::vector<std::string>{"replaced entry", "replaced object"}))
      << "assignment disposes of what the target owned";
  // Emptied so that the next comparison sees only what deleting the source adds.
  log.clear();

  for (LACssConnectionObj* c : {copy, assigned}) {
    EXPECT_FALSE(c->flag);
    ASSERT_NE(c->object, nullptr);
    EXPECT_NE(c->object, source->object);
    // A single apostrophe: each record was cloned straight from the source, not from the other
    // copy.
    EXPECT_EQ(static_cast<Tracked*>(c->object)->name(), "object'");
    EXPECT_TRUE(c->listA->ownsEntries());
    ASSERT_EQ(c->listA->getSize(), 1) << "the entry that cannot clone itself is left out";
    EXPECT_EQ(static_cast<Tracked*>(c->listA->getAt(0))->name(), "entry'");
    // Its only entry could not be cloned, so the copied list exists but is empty.
    EXPECT_TRUE(c->listC->isEmpty());
  }
  delete source;
  // The source deletes its originals, including the two that were never cloned, while the clones
  // live on in the copies.
  EXPECT_EQ(log, (std::vector<std::string>{"entry", "plain", "object", "plain C"}));
  log.clear();
  delete copy;
  delete assigned;
  // Each copy destroys just its own two clones, in the order listA, then object.
  EXPECT_EQ(log, (std::vector<std::string>{"entry'", "object'", "entry'", "object'"}));

  // An object that cannot clone itself stays with its record.
  LACssConnectionObj plain;
  plain.object = new Tracked("kept", &log);
  LACssConnectionObj plainCopy(plain);
  // The copy gets null rather than a shared pointer; with both records pointing to one object, it
  // would be deleted twice at the end of the test.
  EXPECT_EQ(plainCopy.object, nullptr);
  EXPECT_NE(plain.object, nullptr);
}

TEST(CssCompositeRecords, ClassIdentity) {
  LACssPolygon polygon, other;
  // A polygon does not delete its list, so both go by hand; the records are used only for their
  // class identity afterwards.
  delete polygon.list;
  delete other.list;
  expectClassIdentity(polygon, other, "LACssPolygon");
  expectClassIdentity<LACssRect>("LACssRect");
  expectClassIdentity<LACssTextShape>("LACssTextShape");
  expectClassIdentity<LACssCustomShape>("LACssCustomShape");
  expectClassIdentity<LACssGraphicalGroup>("LACssGraphicalGroup");
  expectClassIdentity<LACssConnectionObj>("LACssConnectionObj");
  LACssRect rect;
  LACssConnectionObj connection;
  EXPECT_FALSE(rect.isKindOf("LACssPolygon"));
  EXPECT_FALSE(polygon.isKindOf("LACssRect"));
  // "LACssConnection" is the beginning of the real name, so this shows that a partial match is not
  // enough.
  EXPECT_FALSE(connection.isKindOf("LACssConnection"));
}

}  // namespace
