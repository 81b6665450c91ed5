// The symbol data model: the walk of a visitor, ownership of replaced parts, and the small rules
// that readers and writers lean on.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "NotingVisitor.h"
#include "dovrin/dovrin.h"

namespace {

// Notes every visit as "start <Class> <name>" or "end <Class> <name>".
class RecordingVisitor : public NotingVisitor {
 public:
  explicit RecordingVisitor(LBStatus* status) : NotingVisitor(status, nullptr) {}

  std::vector<std::string> seen;

 private:
  LBStatus* note(const char* what, LBTreeNode* object) override {
    seen.push_back(std::string(what) + (object->getName().isEmpty() ? "" : " " + object->getName().str()));
    return getStatus();
  }
};

TEST(LDModel, WalkVisitsChildrenInOrderInsideTheirParents) {
  LDSymbol symbol("sym");
  symbol.addChild(new LDLine2D(0, 0, 1, 1));
  auto* port = new LDPortReference("p1");
  symbol.addChild(port);
  port->getDisplay()->getPinShape()->addGraphic(new LDArc(0, 0, 1, 1, 0, 90));
  auto* pinProperty = new LDProperty("PIN", "1");
  pinProperty->setDisplayAttr(new LDDisplayAttrProperty());
  port->addProperty(pinProperty);
  auto* bodyProperty = new LDProperty("REF", "U1");
  bodyProperty->setDisplayAttr(new LDDisplayAttrProperty());
  symbol.addProperty(bodyProperty);
  symbol.addProperty(new LDProperty("HIDDEN", "x"));

  LBStatus status;
  RecordingVisitor visitor(&status);
  EXPECT_EQ(symbol.accept(&visitor), &status);
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{
                              "start LDSymbol sym",
                              "start LDLine2D",
                              "end LDLine2D",
                              "start LDPortReference p1",
                              "start LDDisplayAttrSymbolPort",
                              "start LDPinShape Line",
                              "start LDArc",
                              "end LDArc",
                              "end LDPinShape Line",
                              "end LDDisplayAttrSymbolPort",
                              "start LDProperty PIN",
                              "start LDDisplayAttrProperty",
                              "end LDDisplayAttrProperty",
                              "end LDProperty PIN",
                              "end LDPortReference p1",
                              "start LDProperty REF",
                              "start LDDisplayAttrProperty",
                              "end LDDisplayAttrProperty",
                              "end LDProperty REF",
                              "start LDProperty HIDDEN",
                              "end LDProperty HIDDEN",
                              "end LDSymbol sym",
                          }));

  // Parents lead from every display back to its owner.
  EXPECT_EQ(port->getDisplay()->getParent(), port);
  EXPECT_EQ(port->getDisplay()->getPinShape()->getParent(), port->getDisplay());
  EXPECT_EQ(pinProperty->getDisplayAttr()->getParent(), pinProperty);
  EXPECT_EQ(pinProperty->getParent(), port);
  EXPECT_EQ(bodyProperty->getParent(), &symbol);
  LDProperty* found = bodyProperty;
  symbol.getProperty("ref", found);
  EXPECT_EQ(found, nullptr);
  symbol.getProperty("HIDDEN", found);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->getValue(), "x");
}

// A display makes its standard pin shape only when something looks at it; every way of looking must
// find it in the same place, as the display's first child, whatever comes first.
TEST(LDModel, UntouchedPortDisplaysShowTheirPinShapeToEveryAccess) {
  struct Case {
    const char* what;
    std::function<void(LDDisplayAttrSymbolPort&)> look;
  };
  const Case cases[] = {
      {"getPinShape", [](LDDisplayAttrSymbolPort& d) { EXPECT_NE(d.getPinShape(), nullptr); }},
      {"getChildCount", [](LDDisplayAttrSymbolPort& d) { EXPECT_EQ(d.getChildCount(), 1); }},
      {"getChildAt", [](LDDisplayAttrSymbolPort& d) { EXPECT_NE(d.getChildAt(0), nullptr); }},
      {"findChild", [](LDDisplayAttrSymbolPort& d) { EXPECT_NE(d.findChild("Line"), nullptr); }},
      {"child cursor",
       [](LDDisplayAttrSymbolPort& d) {
         d.initChildIter();
         EXPECT_NE(d.getNextChild(), nullptr);
         EXPECT_EQ(d.getNextChild(), nullptr);
       }},
      {"addChild", [](LDDisplayAttrSymbolPort& d) { EXPECT_TRUE(d.addChild(new LDLine2D(0, 0, 1, 1))); }},
      {"walk",
       [](LDDisplayAttrSymbolPort& d) {
         LBStatus status;
         RecordingVisitor visitor(&status);
         d.accept(&visitor);
         EXPECT_EQ(visitor.seen, (std::vector<std::string>{"start LDDisplayAttrSymbolPort", "start LDPinShape Line",
                                                           "end LDPinShape Line", "end LDDisplayAttrSymbolPort"}));
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LDSymbol symbol("sym");
    auto* port = new LDPortReference("p1");
    symbol.addChild(port);
    LDDisplayAttrSymbolPort& display = *port->getDisplay();
    c.look(display);
    LBTreeNode* first = display.getChildAt(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, display.getPinShape());
    EXPECT_EQ(first->getParent(), &display);
    EXPECT_EQ(display.getPinShape()->getName(), "Line");
    EXPECT_EQ(display.getPinShape()->getShapeType(), "PinShape");
    EXPECT_EQ(display.getPinShape(), display.getPinShape());
  }

  // A shape set on an untouched display takes the standard shape's place.
  LDDisplayAttrSymbolPort replaced;
  auto* custom = new LDPinShape("Custom", "CustomShape");
  replaced.setPinShape(custom);
  EXPECT_EQ(replaced.getChildCount(), 1);
  EXPECT_EQ(replaced.getChildAt(0), custom);

  // Displays nobody looked at are destroyed with their ports, with no shape to free.
  { LDPortReference untouched("p2"); }
}

// A visitor that does nothing with pin shapes leaves unmade ones unmade; a shape already made is
// visited as ever.
TEST(LDModel, AWalkThatIgnoresPinShapesLeavesUnmadeOnesUnmade) {
  class IgnoringVisitor : public RecordingVisitor {
   public:
    using RecordingVisitor::RecordingVisitor;
    bool visitsUnmadePinShapes() const override { return false; }
  };
  LDSymbol symbol("sym");
  auto* untouched = new LDPortReference("p1");
  auto* touched = new LDPortReference("p2");
  symbol.addChild(untouched);
  symbol.addChild(touched);
  touched->getDisplay()->getPinShape()->addGraphic(new LDLine2D(0, 0, 1, 1));
  LBStatus status;
  IgnoringVisitor visitor(&status);
  symbol.accept(&visitor);
  EXPECT_EQ(visitor.seen, (std::vector<std::string>{
                              "start LDSymbol sym", "start LDPortReference p1", "start LDDisplayAttrSymbolPort",
                              "end LDDisplayAttrSymbolPort", "end LDPortReference p1", "start LDPortReference p2",
                              "start LDDisplayAttrSymbolPort", "start LDPinShape Line", "start LDLine2D",
                              "end LDLine2D", "end LDPinShape Line", "end LDDisplayAttrSymbolPort",
                              "end LDPortReference p2", "end LDSymbol sym"}));
  EXPECT_TRUE(untouched->getDisplay()->hasDeferredChild());
  EXPECT_NE(untouched->getDisplay()->getPinShape(), nullptr);
  EXPECT_FALSE(untouched->getDisplay()->hasDeferredChild());
}

// Readers on several threads may look at one display at once: all see the one shape it makes.
TEST(LDModel, APinShapeLookedAtFromThreadsIsMadeOnce) {
  for (int round = 0; round < 20; ++round) {
    const LDPortReference port("p1");
    const LDDisplayAttrSymbolPort* display = port.getDisplay();
    std::vector<const LBTreeNode*> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      threads.emplace_back([&, i] { seen[i] = i % 2 ? display->getChildAt(0) : display->getPinShape(); });
    }
    for (std::thread& thread : threads) thread.join();
    for (const LBTreeNode* shape : seen) EXPECT_EQ(shape, display->getPinShape());
    EXPECT_EQ(display->getChildCount(), 1);
  }
}

// Each counts its own destruction, so a double delete or a leak shows as a wrong count (and under
// AddressSanitizer as a report).
template <class Base>
class Counted : public Base {
 public:
  explicit Counted(int* deaths) : deaths_(deaths) {}
  ~Counted() override { ++*deaths_; }

 private:
  int* deaths_;
};

TEST(LDModel, ReplacedPinShapesAndDisplaysAreFreedOnce) {
  int shapeDeaths = 0;
  int displayDeaths = 0;
  {
    LDPortReference port("p");
    LDDisplayAttrSymbolPort* display = port.getDisplay();
    display->addProperty(new LDProperty("AFTER", "shape"));
    auto* first = new Counted<LDPinShape>(&shapeDeaths);
    auto* second = new Counted<LDPinShape>(&shapeDeaths);
    display->setPinShape(first);
    display->setPinShape(second);
    EXPECT_EQ(shapeDeaths, 1);
    EXPECT_EQ(display->getPinShape(), second);
    EXPECT_EQ(display->getChildAt(0), second);  // the place of the shape it replaced
    EXPECT_EQ(display->getChildCount(), 2);

    // Null, the shape itself and another display's shape are refused.
    LDPortReference other("o");
    display->setPinShape(nullptr);
    display->setPinShape(second);
    display->setPinShape(other.getDisplay()->getPinShape());
    EXPECT_EQ(display->getPinShape(), second);
    EXPECT_EQ(other.getDisplay()->getPinShape()->getParent(), other.getDisplay());

    // A shape taken out with removeChild is its taker's; replacing it neither hangs nor frees it.
    ASSERT_TRUE(display->removeChild(second));
    auto* third = new Counted<LDPinShape>(&shapeDeaths);
    display->setPinShape(third);
    EXPECT_EQ(shapeDeaths, 1);
    EXPECT_EQ(display->getPinShape(), third);
    delete second;

    auto* property = new LDProperty("REF", "U1");
    port.addProperty(property);
    property->setDisplayAttr(new Counted<LDDisplayAttrProperty>(&displayDeaths));
    property->setDisplayAttr(new Counted<LDDisplayAttrProperty>(&displayDeaths));
    EXPECT_EQ(displayDeaths, 1);
    EXPECT_EQ(property->getChildCount(), 1);
    EXPECT_EQ(property->getDisplayAttr()->getParent(), property);
  }
  EXPECT_EQ(shapeDeaths, 3);
  EXPECT_EQ(displayDeaths, 2);
}

// The property list and a property's display follow every removal: a walk after a property (or a
// display) was taken out and deleted must not meet it. AddressSanitizer reports any such read.
TEST(LDModel, RemovedPropertiesAndDisplaysLeaveEveryList) {
  struct Case {
    const char* name;
    bool onPort;
  };
  for (const Case& c : {Case{"symbol", false}, Case{"port", true}}) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("s");
    auto* port = new LDPortReference("p");
    symbol.addChild(port);
    LDDbObject& owner = c.onPort ? static_cast<LDDbObject&>(*port) : symbol;
    auto* gone = new LDProperty("GONE", "1");
    auto* kept = new LDProperty("KEPT", "2");
    owner.addProperty(gone);
    owner.addProperty(kept);
    ASSERT_TRUE(owner.removeChild(gone));
    delete gone;

    LDProperty* found = kept;
    owner.getProperty("GONE", found);
    EXPECT_EQ(found, nullptr);
    LBListOb* list = owner.getPropertyList();
    ASSERT_EQ(list->getSize(), 1);
    list->initPosition(nullptr);
    EXPECT_EQ(list->getNext(nullptr), kept);
    EXPECT_EQ(list->getNext(nullptr), nullptr);
    EXPECT_FALSE(owner.removeChild(gone)) << "no longer a child";

    auto* display = new LDDisplayAttrProperty();
    kept->setDisplayAttr(display);
    ASSERT_TRUE(kept->removeChild(display));
    delete display;
    EXPECT_EQ(kept->getDisplayAttr(), nullptr);
    kept->setDisplayAttr(new LDDisplayAttrProperty());
    EXPECT_EQ(kept->getChildCount(), 1);
  }
}

// What a host takes out of a port or its display is the host's: neither hands it out again, and
// each keeps its promise (a display, a pin shape, never null) with a new standard part in the old
// one's place. The parts taken out are deleted before the port is looked at again, so that
// AddressSanitizer reports any read of them.
TEST(LDModel, PartsTakenOutOfAPortAreNoLongerReachable) {
  struct Case {
    const char* name;
    bool customShape;   // the display holds a shape of the host's, with a graphic
    bool takeShape;     // the pin shape is taken out of the display and deleted
    bool takeDisplay;   // the display is taken out of the port and deleted
    bool keepShape;     // the shape taken out outlives the display it came from
  };
  const Case cases[] = {
      {"standard shape taken", false, true, false, false},
      {"custom shape taken", true, true, false, false},
      {"display taken", true, false, true, false},
      {"untouched display taken", false, false, true, false},
      {"shape taken, then its display", true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDSymbol symbol("sym");
    auto* port = new LDPortReference("p1");
    symbol.addChild(port);
    port->addProperty(new LDProperty("PIN_NUMBER", "1"));
    if (c.customShape) {
      auto* shape = new LDPinShape("Custom", "CustomShape");
      shape->addGraphic(new LDLine2D(0, 0, 5, 5));
      port->getDisplay()->setPinShape(shape);
    }
    std::unique_ptr<LDPinShape> shape;
    if (c.takeShape) {
      LDDisplayAttrSymbolPort* display = port->getDisplay();
      shape.reset(display->getPinShape());
      ASSERT_TRUE(display->removeChild(shape.get()));
      EXPECT_EQ(shape->getParent(), nullptr);
      EXPECT_NE(display->getPinShape(), shape.get());
      if (!c.keepShape) shape.reset();
    }
    if (c.takeDisplay) {
      std::unique_ptr<LDDisplayAttrSymbolPort> display(port->getDisplay());
      ASSERT_TRUE(port->removeChild(display.get()));
      EXPECT_EQ(display->getParent(), nullptr);
      EXPECT_NE(port->getDisplay(), display.get());
    }
    if (c.keepShape) {
      // The display that held it is gone; the shape is whole and still the host's to delete.
      EXPECT_EQ(shape->getName(), "Custom");
      EXPECT_EQ(shape->getChildCount(), 1);
    }
    LDDisplayAttrSymbolPort* display = port->getDisplay();
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(port->getChildAt(0), display);
    EXPECT_EQ(display->getParent(), port);
    EXPECT_EQ(port->getChildCount(), 2);
    LDPinShape* now = display->getPinShape();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(display->getChildAt(0), now);
    EXPECT_EQ(now->getParent(), display);
    EXPECT_EQ(display->getChildCount(), 1);
    EXPECT_EQ(now->getName(), "Line");
    EXPECT_EQ(now->getShapeType(), "PinShape");
    LBStatus status;
    RecordingVisitor visitor(&status);
    symbol.accept(&visitor);
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{
                                "start LDSymbol sym", "start LDPortReference p1", "start LDDisplayAttrSymbolPort",
                                "start LDPinShape Line", "end LDPinShape Line", "end LDDisplayAttrSymbolPort",
                                "start LDProperty PIN_NUMBER", "end LDProperty PIN_NUMBER",
                                "end LDPortReference p1", "end LDSymbol sym"}));
  }
}

// A polygon's points are owned by its list: an owning copy holds points of its own.
TEST(LDModel, CopiedPointListOutlivesItsPolygon) {
  auto polygon = std::make_unique<LDPolygon>();
  polygon->add(new LDPoint2D(1, 2));
  auto* colored = new LDPoint2D(3, 4);
  colored->setColor(new LBColor(5));
  colored->setLineWidth(new LBLineWidth('M'));
  polygon->add(colored);
  LBListOb copy(*polygon->getPointList(), true);
  polygon.reset();
  ASSERT_EQ(copy.getSize(), 2);
  auto* second = static_cast<LDPoint2D*>(copy.getAt(1));
  EXPECT_EQ(second->getX(), 3);
  EXPECT_EQ(second->getY(), 4);
  ASSERT_NE(second->getColor(), nullptr);
  EXPECT_EQ(second->getColor()->getTypeId(1), 5);
  EXPECT_TRUE(second->getColor()->isKindOf("LBColor"));
  EXPECT_EQ(second->getLineWidth()->getTypeId(1), 'M');
  EXPECT_EQ(second->getLineStyle(), nullptr);
}

// A graphic that already has an owner is refused, not deleted behind that owner's back.
TEST(LDModel, PinShapeRefusesAGraphicOwnedElsewhere) {
  LDSymbol symbol("owner");
  auto* line = new LDLine2D(0, 0, 1, 1);
  symbol.addChild(line);
  LDPinShape shape;
  shape.addGraphic(line);
  EXPECT_EQ(shape.getChildCount(), 0);
  EXPECT_EQ(line->getParent(), &symbol);
  shape.addGraphic(nullptr);
  auto* own = new LDArc(0, 0, 1, 1, 0, 90);
  shape.addGraphic(own);
  EXPECT_EQ(shape.getChildAt(0), own);
}

TEST(LDModel, GlobalDataEntriesBySetAndClear) {
  const char* key = "PropertyFile/UIConventions/EmptyProperty";
  LBListString list(true, false, false, 0);
  EXPECT_FALSE(LDUtil::getFromGlobalData(&list, key, false));
  EXPECT_EQ(list.getSize(), 0);

  LDUtil::setGlobalData(key, {"none", "%s"});
  list.add(new LBString("kept"));
  EXPECT_TRUE(LDUtil::getFromGlobalData(&list, key, false));
  EXPECT_EQ(list.getAsStr("/").str(), "kept/none/%s");
  EXPECT_FALSE(LDUtil::getFromGlobalData(nullptr, key, false));
  EXPECT_FALSE(LDUtil::getFromGlobalData(&list, "PropertyFile/UIConventions", false));

  LDUtil::setGlobalData(key, {});
  LBListString after(true, false, false, 0);
  EXPECT_FALSE(LDUtil::getFromGlobalData(&after, key, false));
  LDUtil::setGlobalData(key, {"x"});
  LDUtil::clearGlobalData();
  EXPECT_FALSE(LDUtil::getFromGlobalData(&after, key, false));
  EXPECT_EQ(after.getSize(), 0);
}

TEST(LDModel, VisibilityCodesBothWays) {
  struct Case {
    int visibility;
    int nameCode;
    int valueCode;
  };
  const Case cases[] = {
      {LDPropVisibility::kHidden, 0, 0},
      {LDPropVisibility::kValueOnly, 0, 1},
      {LDPropVisibility::kNameOnly, 1, 0},
      {LDPropVisibility::kNameAndValue, 1, 1},
      {7, 1, 1},
      {-1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.visibility);
    int nameCode = -9;
    int valueCode = -9;
    LDUtil::getNameValueCssFromVisibility(c.visibility, nameCode, valueCode, 0);
    EXPECT_EQ(nameCode, c.nameCode);
    EXPECT_EQ(valueCode, c.valueCode);
    if (c.visibility >= LDPropVisibility::kHidden && c.visibility <= LDPropVisibility::kNameAndValue) {
      EXPECT_EQ(LDUtil::getVisibilityFromNameValueCss(nameCode == 1, valueCode == 1), c.visibility);
    }
  }
  EXPECT_EQ(LDPropVisibility().getTypeId(0), LDPropVisibility::kNameAndValue);
}

TEST(LDModel, StandardPinShapesIgnoreCase) {
  struct Case {
    const char* name;
    bool standard;
  };
  const Case cases[] = {
      {"Line", true}, {"line", true},   {"DOTCLOCK", true}, {"ShortDotClock", true}, {"zerolength", true},
      {"Lin", false}, {"Line ", false}, {"", false},        {"Custom", false},       {nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    EXPECT_EQ(LDPinShape::isStandardShape(c.name), c.standard);
  }
}

TEST(LDModel, ArcIsACircleFromAFullTurnOn) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double start;
    double stop;
    bool circle;
  };
  // Angles count in whole degrees, as the rows keep them.
  const Case cases[] = {{0, 360, true},       {45, 405, true},      {360, 0, true},     {-180, 180, true},
                        {0, 359.4, false},    {0, 90, false},       {nan, 360, false},  {0, 359.5, true},
                        {294.3, -65.6, true}, {294.6, -64.8, true}, {0.4, 359.4, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + " " + std::to_string(c.stop));
    EXPECT_EQ(LDArc(0, 0, 1, 1, c.start, c.stop).isCircle(), c.circle);
  }
}

TEST(LDModel, RoundGoesToTheNearestIntegerAndStaysInRange) {
  const int max = std::numeric_limits<int>::max();
  const int min = std::numeric_limits<int>::min();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    int rounded;
  };
  const Case cases[] = {
      {0.5, 1},
      {-0.5, -1},
      {1.5, 2},
      {2.5, 3},
      {-2.5, -3},
      {0.49999999999999994, 0},
      {28.625, 29},
      {-0.0, 0},
      {2147483646.5, max},
      {2147483647.4, max},
      {-2147483648.4, min},
      {1e300, max},
      {-1e300, min},
      {infinity, max},
      {-infinity, min},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(LDGraphic::round(c.value), c.rounded);
  }
}

TEST(LDModel, BitmapSizeAndLocationDefaultToItsRectangle) {
  const int max = std::numeric_limits<int>::max();
  const int min = std::numeric_limits<int>::min();
  struct Case {
    const char* name;
    int x1, y1, x2, y2;
    bool setSize;
    int width, height;
  };
  const Case cases[] = {
      {"extent", 10, 20, 110, 70, false, 100, 50},
      {"reversed corners", 110, 70, 10, 20, false, 100, 50},
      {"recorded size", 10, 20, 110, 70, true, 3, 4},
      {"recorded zero size", 10, 20, 110, 70, true, 0, 0},
      {"whole range", min, min, max, max, false, max, max},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LDBitmap bitmap(c.x1, c.y1, c.x2, c.y2, "a.bmp");
    if (c.setSize) bitmap.setImageSize(c.width, c.height);
    EXPECT_EQ(bitmap.getWidth(), c.width);
    EXPECT_EQ(bitmap.getHeight(), c.height);
    LDPoint2D location;
    bitmap.getLocation(location);
    EXPECT_EQ(location.getX(), c.x1);
    EXPECT_EQ(location.getY(), c.y1);
  }
  LDBitmap moved(0, 0, 1, 1, "a.bmp");
  moved.setLocation(-4, 9);
  LDPoint2D location;
  moved.getLocation(location);
  EXPECT_EQ(location.getX(), -4);
  EXPECT_EQ(location.getY(), 9);
}

}  // namespace
