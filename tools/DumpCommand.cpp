#include <cstdio>
#include <new>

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

ExitCode dumpFile(const Input& input, bool several) {
  LBString path(input.readPath().c_str());
  DumpHost host(&path);
  LBStatus status;
  if (several) std::printf("# %s\n", input.path.c_str());
  host.parse(&status);
  std::fflush(stdout);
  if (!host.getReadFailure().isEmpty()) {
    reportFailure(input.path, std::string("cannot be read: ") + host.getReadFailure().str());
    return kFailure;
  }
  host.diagnostics.finish(host.errorLines);
  reportDiagnostics(input.path, host.diagnostics);
  std::printf("hasErrors=%d errorLines=%s\n", host.hasErrors ? 1 : 0, host.errorLines.getBuffer());
  std::fflush(stdout);
  return host.hasErrors || !host.diagnostics.list().empty() ? kInputErrors : kClean;
}

}  // namespace

ExitCode dumpFiles(const std::vector<std::filesystem::path>& files) {
  ExitCode result = kClean;
  for (const std::filesystem::path& file : files) {
    try {
      result = worse(result, dumpFile(Input::of(file), files.size() > 1));
    } catch (const std::bad_alloc&) {
      std::fflush(stdout);
      reportFailure(file, "cannot be listed: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
