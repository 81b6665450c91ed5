/*
 * Reads each template input into an LDPinShape and prints the shape as text, followed by whatever
 * the read left to report. showShapes collects the inputs and gives runBatch a job that hands an
 * opened file to readTemplate, which parses it and passes the reader on to reportProblems for the
 * exit code. Listing and messages gather in the job's FileReport instead of going straight to the
 * streams.
 */
#include <cstdio>
#include <new>
#include <string>

#include "Commands.h"
#include "StandardStreams.h"
#include "LACsoToShape.h"
#include "LAPinShapeText.h"
#include "dovrin/LDPinShape.h"

namespace quillmark::tool {
namespace {

// What a read left to report: an XML error, a root of another name, figures not built.
ExitCode reportProblems(const std::filesystem::path& file, const LACsoToShape& reader, FileReport& report) {
  // An XML error ends the checks, so the root's name and the skipped figures are not told as well.
  // err only stores text, so `failed` is set here by hand.
  if (!reader.getError().isEmpty()) {
    report.err(shownName(file) + ":" + std::to_string(reader.getErrorLine()) + ":" +
               std::to_string(reader.getErrorColumn()) + ": " + reader.getError().str() + "\n");
    report.failed = true;
    return kFailure;
  }
  ExitCode result = kClean;
  if (!reader.wasApplied()) {
    const std::string root(reader.getRootName());
    report.note(file, "not a template: the root element is " +
                          (!root.empty() ? root : std::string("missing")) +
                          ", not schematicsymbolporttemplate; nothing was built");
    result = kInputErrors;
  }
  if (reader.getSkippedFigures() > 0) {
    report.note(file, std::to_string(reader.getSkippedFigures()) +
                          " figures nested in other figures were not built: they would read the same items "
                          "too many times");
    result = kInputErrors;
  }
  return result;
}

}  // namespace

ExitCode readTemplate(const InputFile& input, LBInputFile opened, LDPinShape& shape, bool list, FileReport& report) {
  const std::filesystem::path& file = input.path;
  LBString path(file.c_str());
  LACsoToShape reader(&path, &shape);
  reader.setInputFile(std::move(opened));
  LBStatus status;
  reader.parse(&status);
  // Without a readable file there is nothing to list; an XML error is left to reportProblems,
  // after the listing.
  if (!reader.getReadFailure().isEmpty()) {
    report.failure(file, std::string("cannot be read: ") + reader.getReadFailure().str());
    return kFailure;
  }
  // Problems follow the listing of what was read.
  if (list) report.out(LAPinShapeText(shape));
  return reportProblems(file, reader, report);
}

ExitCode showShapes(const std::vector<std::filesystem::path>& files, const BatchOptions& batch) {
  const InputList inputs = collectInputs(files, kTemplateInputs);
  const ExitCode result = reportInputProblems(inputs);
  // A single input gets no heading, so its output is the bare listing.
  const bool several = inputs.files.size() > 1;
  return worse(result, runBatch(inputs, batch, [&](const InputFile& file, FileWork& work) {
                 if (several) work.report.out("# " + shownName(file.path) + "\n");
                 // A new shape is named "Line"; a template names its own.
                 LDPinShape shape("");
                 work.report.exitCode = readTemplate(file, openInput(file), shape, true, work.report);
               }));
}

}  // namespace quillmark::tool
