/*
 * Builds a list of drawing items from a seed and puts that list into an LDSymbol by either of two
 * routes. randomContent fills a Content, whose items hold plain values and whose texts own the
 * characters those values view. append hands each value to the symbol's append calls, while add
 * builds objects from the same values through propertyOf, portOf and rotationOf. Both routes walk
 * the items in order and count pins as they go, so a pin must come before the properties that name
 * it. A Content has to outlive the use of its items, since their texts are only views.
 */
#pragma once
// One symbol's content twice: appended to a compact symbol, and made as objects through their
// constructors and setters, as the values' comments in LDSymbol.h describe them. The two must be the
// same symbol to every interface.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "dovrin/dovrin.h"

namespace compact {

// A pin property names its pin by its number among the pins appended so far.
struct PinProperty {
  // Zero-based, and counts only the LDPinValues items. It must name a pin earlier in the list, or
  // the at() lookups in append and add throw std::out_of_range.
  int pin;
  LDPropertyValues property;
};
using Item = std::variant<LDLineValues, LDArcValues, LDTextValues, LDBitmapValues, LDPinValues, LDPropertyValues,
                          PinProperty>;

// The texts the values of the items point at.
struct Content {
  // Each string has its own allocation because the items hold views into it. Growing a vector of
  // plain strings would move short ones, whose characters may lie inside the string object, and
  // leave those views dangling.
  std::vector<std::unique_ptr<std::string>> texts;
  std::vector<Item> items;

  std::string_view keep(std::string text) {
    texts.push_back(std::make_unique<std::string>(std::move(text)));
    return *texts.back();
  }
};

// Makes a new object on each call, so no two displays share a rotation. Nothing in this header
// deletes it.
inline LBRotation* rotationOf(int degrees) {
  auto* rotation = new LBRotation();
  rotation->setTypeId(1, degrees, nullptr);
  return rotation;
}

// Cuts the text at its first NUL, as a const char* parameter would read it: "R1\0tail" gives "R1".
// Without a NUL, find returns npos and substr keeps the whole text. The copy also supplies the
// terminator that a string_view lacks.
inline std::string cString(std::string_view text) {
  return std::string(text.substr(0, text.find('\0')));
}

inline LDProperty* propertyOf(const LDPropertyValues& v) {
  auto* property = new LDProperty(cString(v.name).c_str(), cString(v.value).c_str());
  // An undisplayed property gets no display object, so its position, color and other display
  // values are dropped on this route.
  if (!v.displayed) return property;
  auto* display = new LDDisplayAttrProperty();
  display->setLocation(v.x, v.y);
  // An absent optional skips the setter, which leaves the display as its constructor made it.
  if (v.degrees) display->setRotation(rotationOf(*v.degrees));
  display->setCharHeight(v.charHeight);
  if (v.justification) display->setJustification(new LBJustification(*v.justification));
  if (v.color) display->setColor(new LBColor(*v.color));
  display->getPropVisibility()->setTypeId(0, v.visibility, nullptr);
  display->setParameter(v.parameter);
  property->setDisplayAttr(display);
  return property;
}

inline LDPort* portOf(const LDPinValues& v) {
  auto* port = new LDPortReference(cString(v.name).c_str());
  // The port already has its display, so the values are written into that one. Unlike in
  // propertyOf, they are set even when the pin is not displayed.
  LDDisplayAttrSymbolPort* display = port->getDisplay();
  display->getHotSpot()->set(v.hotSpotX, v.hotSpotY);
  display->setNameLocation(v.nameX, v.nameY);
  display->setBubbleable(v.bubbleable);
  display->setBubbled(v.bubbled);
  display->getBubbleLine()->setPoints(v.bubbleX1, v.bubbleY1, v.bubbleX2, v.bubbleY2);
  display->setFilled(v.filled);
  display->setHeight(v.height);
  display->setPinLength(v.pinLength);
  if (v.degrees) display->setRotation(rotationOf(*v.degrees));
  if (v.justification) display->setJustification(new LBJustification(*v.justification));
  port->setDisplayed(v.displayed);
  return port;
}

// Appends the items to a compact symbol.
inline void append(LDSymbol& symbol, const Content& content) {
  std::vector<LDSymbol::PinHandle> pins;
  for (const Item& item : content.items) {
    // A variant holds one alternative at a time, so exactly one of these tests matches per item. A
    // new kind in Item needs a line here and in add, or it is skipped silently.
    if (auto* v = std::get_if<LDLineValues>(&item)) symbol.appendLine(*v);
    if (auto* v = std::get_if<LDArcValues>(&item)) symbol.appendArc(*v);
    if (auto* v = std::get_if<LDTextValues>(&item)) symbol.appendText(*v);
    if (auto* v = std::get_if<LDBitmapValues>(&item)) symbol.appendBitmap(*v);
    if (auto* v = std::get_if<LDPinValues>(&item)) pins.push_back(symbol.appendPin(*v));
    if (auto* v = std::get_if<LDPropertyValues>(&item)) symbol.appendProperty(*v);
    if (auto* v = std::get_if<PinProperty>(&item)) symbol.appendPinProperty(pins.at(v->pin), v->property);
  }
}

// Adds the same items to a symbol as objects.
inline void add(LDSymbol& symbol, const Content& content) {
  // Keeps the pointers after addChild, so that a later PinProperty can still reach its port by
  // number.
  std::vector<LDPort*> ports;
  for (const Item& item : content.items) {
    if (auto* v = std::get_if<LDLineValues>(&item)) {
      symbol.addChild(new LDLine2D(v->x1, v->y1, v->x2, v->y2, new LBColor(v->color), new LBLineStyle(v->style),
                                   new LBLineWidth(v->width)));
    }
    if (auto* v = std::get_if<LDArcValues>(&item)) {
      symbol.addChild(new LDArc(v->cx, v->cy, v->r1, v->r2, v->start, v->stop, new LBColor(v->color)));
    }
    if (auto* v = std::get_if<LDTextValues>(&item)) {
      auto* text = new LDCommentText(cString(v->text).c_str(), v->x, v->y, v->x, v->y, v->x, v->y, v->degrees,
                                     new LBJustification(v->justification), new LBColor(v->color));
      text->setRotation(rotationOf(v->degrees));
      text->setStrLength(v->strLength);
      text->setCharHeight(v->charHeight);
      symbol.addChild(text);
    }
    if (auto* v = std::get_if<LDBitmapValues>(&item)) {
      auto* bitmap = new LDBitmap(v->x1, v->y1, v->x2, v->y2, cString(v->path).c_str());
      bitmap->setLocation(v->locationX, v->locationY);
      bitmap->quarterTurns = v->quarterTurns;
      bitmap->setImageSize(v->width, v->height);
      symbol.addChild(bitmap);
    }
    if (auto* v = std::get_if<LDPinValues>(&item)) {
      ports.push_back(portOf(*v));
      symbol.addChild(ports.back());
    }
    if (auto* v = std::get_if<LDPropertyValues>(&item)) symbol.addProperty(propertyOf(*v));
    if (auto* v = std::get_if<PinProperty>(&item)) ports.at(v->pin)->addProperty(propertyOf(v->property));
  }
}

// A symbol's worth of items of every kind with values from the seed: extreme numbers, absent type
// objects, texts with quotes, line feeds, NULs and characters beyond ASCII, and pin properties that
// come back to earlier pins.
inline Content randomContent(std::uint32_t seed, int count) {
  // The standard fixes the output of mt19937, and plain % keeps the derived values the same on
  // every platform, which the std distributions would not. Adding or reordering a draw changes all
  // later values for a seed.
  std::mt19937 random(seed);
  auto number = [&] {
    static const int kSpecial[] = {0, 1, -1, 2147483647, -2147483647 - 1, 90, 360};
    // One draw in four picks a special value; the others give -1000 to 1000. The cast comes before
    // the subtraction because the remainder is unsigned and would wrap below zero.
    return random() % 4 == 0 ? kSpecial[random() % 7] : static_cast<int>(random() % 2001) - 1000;
  };
  auto flag = [&] { return random() % 2 == 0; };
  Content content;
  auto text = [&] {
    static const char* const kTexts[] = {"", "R1", "PIN_NUMBER", "a \"quoted\" value", "two\nlines", "\xc3\xa9t\xc3\xa9",
                                         "%s %d", "0,0,100,100"};
    std::string chosen = kTexts[random() % 8];
    // The explicit length 5 keeps the leading NUL, where a const char* constructor would stop at
    // once and add nothing.
    if (random() % 8 == 0) chosen += std::string("\0tail", 5);
    if (random() % 16 == 0) chosen += std::string(300 + random() % 300, 'x');
    return content.keep(chosen);
  };
  auto property = [&] {
    LDPropertyValues v;
    v.name = text();
    v.value = text();
    v.displayed = random() % 5 != 0;
    v.x = number();
    v.y = number();
    if (flag()) v.degrees = number();
    v.charHeight = number();
    if (flag()) v.justification = "LCRx"[random() % 4];
    if (flag()) v.color = number();
    v.visibility = static_cast<int>(random() % 5);
    v.parameter = flag();
    return v;
  };
  int pins = 0;
  for (int i = 0; i < count; ++i) {
    switch (random() % 7) {
      case 0:
        content.items.push_back(
            LDLineValues{number(), number(), number(), number(), number(), number(), flag() ? 'L' : 'M'});
        break;
      case 1:
        // The floating-point factors give fractional angles and avoid int overflow: 2147483647 *
        // 1.5 is 3221225470.5.
        content.items.push_back(LDArcValues{number(), number(), number(), number(), number() / 3.0, number() * 1.5,
                                            number()});
        break;
      case 2:
        content.items.push_back(LDTextValues{text(), number(), number(), number(), "LCR"[random() % 3], number(),
                                             number(), number()});
        break;
      case 3:
        content.items.push_back(LDBitmapValues{text(), number(), number(), number(), number(), number(), number(),
                                               static_cast<int>(random() % 4), number(), number()});
        break;
      case 4: {
        LDPinValues v;
        v.name = text();
        v.displayed = random() % 5 != 0;
        v.hotSpotX = number();
        v.hotSpotY = number();
        v.nameX = number();
        v.nameY = number();
        v.bubbleable = flag();
        v.bubbled = flag();
        // Otherwise the four bubble coordinates stay as LDPinValues initializes them.
        if (flag()) {
          v.bubbleX1 = number();
          v.bubbleY1 = number();
          v.bubbleX2 = number();
          v.bubbleY2 = number();
        }
        v.filled = flag();
        v.height = number();
        v.pinLength = number();
        if (flag()) v.degrees = static_cast<int>(random() % 4) * 90;
        if (flag()) v.justification = "LR?"[random() % 3];
        content.items.push_back(v);
        ++pins;
        break;
      }
      case 5:
        content.items.push_back(property());
        break;
      default:
        // With two pins so far the number is 0 or 1. With none the turn adds nothing, so the
        // result can hold fewer than count items.
        if (pins > 0) content.items.push_back(PinProperty{static_cast<int>(random() % pins), property()});
        break;
    }
  }
  return content;
}

}  // namespace compact
