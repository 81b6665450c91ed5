// Reads a symbol through the installed library.
#include <quillmark/quillmark.h>

#include <cstdio>
#include <cstring>

#include "dovrin/LDPinShape.h"
#include "mfc/CMemFile.h"

namespace {

// Counts the records that the parser reports through its handlers. The reserved handlers do
// nothing, so a call to one of them does not change the count.
class CountingHost : public LACssParser {
 public:
  using LACssParser::LACssParser;
  int records = 0;
  void onArc(LACssArc*) override { ++records; }
  void onBodyProp(LACssBodyProp*) override { ++records; }
  void onBubbleGroup(LACssBubbleGroup*) override { ++records; }
  void onConnection(LACssConnection*) override { ++records; }
  void onPinProp(LACssPinProp*) override { ++records; }
  void onText(LACssText*) override { ++records; }
  void onThickLine(LACssThickLine*) override { ++records; }
  void onThinLine(LACssThinLine*) override { ++records; }
  void onImage(LACssImage*) override { ++records; }
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}
};

}  // namespace

int main() {
  // Three lines for three records; the exit code below depends on that number.
  CMemFile file(std::string_view("L 0 0 100 0 -1 4\nA 0 0 50 0 360 4\nC 0 0 \"A\" 5 5 0 1 47 0 L\n"));
  CountingHost host(&file);
  LBStatus status;
  host.parse(&status);
  std::printf("records=%d hasErrors=%d\n", host.records, host.hasErrors ? 1 : 0);
  // Compares the version the library reports at run time with the macro this program was compiled
  // with. A mismatch ends the run before the later checks.
  if (std::strcmp(quillmarkVersion(), QUILLMARK_VERSION) != 0) return 1;

  LDSymbolTemplate symbolTemplate;
  symbolTemplate.addChild(new LDSymbolPinTemplate({"IN"}));
  LBListString unused;
  // The writer visits the template through accept() and gathers its text as a list of lines, three
  // of them for a template with this single pin.
  LDSymbolTemplateWriter writer(&status, &unused);
  symbolTemplate.accept(&writer);
  std::printf("template lines=%d\n", writer.getSymbolStrList()->getSize());

  // A template, through the XML parser that the base library keeps libexpat behind.
  CMemFile xml(
      std::string_view("<schematicsymbolporttemplate><name>Dot</name><path/></schematicsymbolporttemplate>"));
  LDPinShape shape;
  // Differs from the <name> in the XML on purpose of the check below: the shape must end up as
  // "Dot", which shows that the name was read from the document.
  LBString name("dot.pso");
  LACsoToShape reader(&xml, &name, &shape);
  reader.parse(&status);
  std::printf("shape=%s graphics=%d\n", shape.getName().getBuffer(), shape.getChildCount());
  const bool shapeRead = shape.getName() == "Dot" && shape.getChildCount() == 1;
  // The conditional applies to the whole && chain: 0 when every check holds, otherwise 1. The
  // printed lines tell which one failed.
  return host.records == 3 && !host.hasErrors && writer.getSymbolStrList()->getSize() == 3 && shapeRead ? 0
                                                                                                        : 1;
}
