#include <cstdio>

#include "Commands.h"
#include "LACssRecordText.h"

namespace quillmark::tool {
namespace {

// Prints each record as "<letter> <line> <members>".
class DumpHost : public LACssRecordLister {
 public:
  explicit DumpHost(LBString* path) : LACssRecordLister(path) {}

  void onRecord(char letter, const std::string& members) override {
    std::printf("%c %d %s\n", letter, static_cast<int>(lineNumber), members.c_str());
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
