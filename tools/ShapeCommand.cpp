#include <cstdio>
#include <new>
#include <string>

#include "Commands.h"
#include "LACsoToShape.h"
#include "LAPinShapeText.h"
#include "dovrin/LDPinShape.h"

namespace quillmark::tool {
namespace {

// What a read left to report: an XML error, a root of another name, figures not built.
ExitCode reportProblems(const std::filesystem::path& file, const LACsoToShape& reader) {
  if (!reader.getError().isEmpty()) {
    std::fprintf(stderr, "%s:%d:%d: %s\n", file.c_str(), reader.getErrorLine(), reader.getErrorColumn(),
                 reader.getError().getBuffer());
    return kFailure;
  }
  ExitCode result = kClean;
  if (!reader.wasApplied()) {
    const std::string root(reader.getRootName());
    reportFailure(file, "not a template: the root element is " +
                            (!root.empty() ? root : std::string("missing")) +
                            ", not schematicsymbolporttemplate; nothing was built");
    result = kInputErrors;
  }
  if (reader.getSkippedFigures() > 0) {
    reportFailure(file, std::to_string(reader.getSkippedFigures()) +
                            " figures nested in other figures were not built: they would read the same items "
                            "too many times");
    result = kInputErrors;
  }
  return result;
}

}  // namespace

ExitCode readTemplate(const std::filesystem::path& file, LDPinShape& shape, bool list) {
  LBString path(file.c_str());
  LACsoToShape reader(&path, &shape);
  LBStatus status;
  reader.parse(&status);
  if (!reader.getReadFailure().isEmpty()) {
    std::fflush(stdout);
    reportFailure(file, std::string("cannot be read: ") + reader.getReadFailure().str());
    return kFailure;
  }
  // Problems follow the listing of what was read.
  if (list) std::fputs(LAPinShapeText(shape).c_str(), stdout);
  std::fflush(stdout);
  return reportProblems(file, reader);
}

ExitCode showShapes(const std::vector<std::filesystem::path>& files) {
  ExitCode result = kClean;
  for (const std::filesystem::path& file : files) {
    if (files.size() > 1) std::printf("# %s\n", file.c_str());
    try {
      // A new shape is named "Line"; a template names its own.
      LDPinShape shape("");
      result = worse(result, readTemplate(file, shape, true));
    } catch (const std::bad_alloc&) {
      std::fflush(stdout);
      reportFailure(file, "cannot be listed: not enough memory");
      result = worse(result, kFailure);
    }
  }
  return result;
}

}  // namespace quillmark::tool
