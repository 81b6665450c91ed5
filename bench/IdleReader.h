/*
 * Gives the parser's callbacks empty bodies and inherits its constructors, so a host is built over
 * an input, told to parse and then dropped with no result to collect; whatever time that takes is
 * the parser's own.
 */
#pragma once
#include "LACssParser.h"

// A reader host whose callbacks do nothing: the cost of reading alone.
class IdleReader final : public LACssParser {
 public:
  using LACssParser::LACssParser;
  void onArc(LACssArc*) override {}
  void onBodyProp(LACssBodyProp*) override {}
  void onBubbleGroup(LACssBubbleGroup*) override {}
  void onConnection(LACssConnection*) override {}
  void onPinProp(LACssPinProp*) override {}
  void onText(LACssText*) override {}
  void onThickLine(LACssThickLine*) override {}
  void onThinLine(LACssThinLine*) override {}
  void onImage(LACssImage*) override {}
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}
};
