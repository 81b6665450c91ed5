#include <cstdio>

#include "Commands.h"
#include "LACssParser.h"
#include "LACssRecordText.h"

namespace quillmark::tool {
namespace {

// Prints each record as "<letter> <line> <members>" and notes every problem with its line.
class DumpHost : public LACssParser {
 public:
  explicit DumpHost(LBString* path) : LACssParser(path) {}

  void onArc(LACssArc* r) override { print("A", LACssRecordText(*r)); }
  void onBodyProp(LACssBodyProp* r) override { print("P", LACssRecordText(*r)); }
  void onBubbleGroup(LACssBubbleGroup* r) override { print("B", LACssRecordText(*r)); }
  void onConnection(LACssConnection* r) override { print("C", LACssRecordText(*r)); }
  void onPinProp(LACssPinProp* r) override { print("X", LACssRecordText(*r)); }
  void onText(LACssText* r) override { print("T", LACssRecordText(*r)); }
  void onThickLine(LACssThickLine* r) override { print("M", LACssRecordText(*r)); }
  void onThinLine(LACssThinLine* r) override { print("L", LACssRecordText(*r)); }
  void onImage(LACssImage* r) override { print("T", LACssRecordText(*r)); }
  void onReserved1(LBObject*) override {}
  void onReserved2(LBObject*) override {}
  void onReserved3(LBObject*) override {}
  void onReserved4(LBObject*) override {}
  void onReserved5(LBObject*) override {}

  LACssDiagnostics diagnostics;

 protected:
  LBString* getObjectName(LBString* line, LBString* name) override {
    LACssParser::getObjectName(line, name);
    if (name->isEmpty()) diagnostics.note(lineNumber, LACssProblem::UnknownRow);
    return name;
  }

  bool onErrorParsingRow() override {
    diagnostics.noteRowError(getRowError(), lineNumber);
    return LACssParser::onErrorParsingRow();
  }

 private:
  void print(const char* letter, const std::string& members) {
    std::printf("%s %d %s\n", letter, static_cast<int>(lineNumber), members.c_str());
  }
};

}  // namespace

ExitCode dumpFiles(const std::vector<std::filesystem::path>& files) {
  ExitCode result = kClean;
  for (const std::filesystem::path& file : files) {
    LBString path(file.c_str());
    DumpHost host(&path);
    LBStatus status;
    if (files.size() > 1) std::printf("# %s\n", file.c_str());
    host.parse(&status);
    std::fflush(stdout);
    if (!host.getReadFailure().isEmpty()) {
      reportFailure(file, std::string("cannot be read: ") + host.getReadFailure().str());
      result = worse(result, kFailure);
      continue;
    }
    host.diagnostics.finish(host.errorLines);
    reportDiagnostics(file, host.diagnostics);
    std::printf("hasErrors=%d errorLines=%s\n", host.hasErrors ? 1 : 0, host.errorLines.getBuffer());
    std::fflush(stdout);
    if (host.hasErrors) result = worse(result, kInputErrors);
  }
  return result;
}

}  // namespace quillmark::tool
