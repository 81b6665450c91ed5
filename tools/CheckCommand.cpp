#include <nlohmann/json.hpp>

#include <cstdio>

#include "Commands.h"
#include "LACssSymbolBuilder.h"
#include "StandardStreams.h"
#include "SymbolInput.h"

namespace quillmark::tool {
namespace {

namespace fs = std::filesystem;

const char* severityName(LACssSeverity severity) {
  return severity == LACssSeverity::Error ? "error" : "warning";
}

// One problem of one file, as both forms print it.
struct Finding {
  std::int32_t line;  // 0: the file as a whole
  const char* severity;
  const char* code;
  std::string message;
};

struct FileFindings {
  fs::path path;
  std::int64_t rows = 0;
  std::vector<Finding> findings;
};

// "FILE:LINE: severity: message [code]"; a problem of the whole file has no line.
std::string findingLine(const fs::path& file, const Finding& finding) {
  std::string text = shownName(file);
  if (finding.line > 0) text.append(":").append(std::to_string(finding.line));
  return text.append(": ")
      .append(finding.severity)
      .append(": ")
      .append(finding.message)
      .append(" [")
      .append(finding.code)
      .append("]\n");
}

void checkFile(const InputFile& input, const CheckOptions& options, FileReport& report, FileFindings& found) {
  found.path = input.path;
  const std::unique_ptr<LACssSymbolBuilder> read = readSymbol(input, openInput(input), options.images);
  const LACssSymbolBuilder& builder = *read;
  if (!builder.getReadFailure().isEmpty()) {
    const LACssProblem unreadable = LACssProblem::Unreadable;
    found.findings.push_back({0, severityName(LACssProblemSeverity(unreadable)), LACssProblemCode(unreadable),
                              std::string("cannot be read: ") + builder.getReadFailure().str()});
    ++report.problems[LACssProblemCode(unreadable)];
    report.failed = true;
    report.exitCode = kFailure;
  } else {
    found.rows = report.rows = builder.getRowCount();
    for (const LACssDiagnostic& diagnostic : builder.getDiagnostics().list()) {
      found.findings.push_back({diagnostic.line, severityName(LACssProblemSeverity(diagnostic.problem)),
                                LACssProblemCode(diagnostic.problem), LACssDiagnosticText(diagnostic)});
    }
    report.count(builder.getDiagnostics());
    // The reader's flag covers what no diagnostic names.
    report.exitCode = builder.hasErrors || !found.findings.empty() ? kInputErrors : kClean;
  }
  if (!options.json) {
    for (const Finding& finding : found.findings) report.out(findingLine(input.path, finding));
  }
}

nlohmann::ordered_json jsonOf(const std::vector<FileFindings>& files, const BatchSummary& summary,
                              ExitCode result) {
  nlohmann::ordered_json document;
  nlohmann::ordered_json& list = document["files"] = nlohmann::ordered_json::array();
  for (const FileFindings& file : files) {
    nlohmann::ordered_json problems = nlohmann::ordered_json::array();
    for (const Finding& finding : file.findings) {
      problems.push_back({{"line", finding.line},
                          {"severity", finding.severity},
                          {"code", finding.code},
                          {"message", finding.message}});
    }
    list.push_back({{"path", file.path.native()}, {"rows", file.rows}, {"problems", std::move(problems)}});
  }
  document["summary"] = {{"files", summary.files},
                         {"rows", summary.rows},
                         {"failed", summary.failedFiles},
                         {"problems", summary.problems},
                         {"passedOver", summary.passedOver},
                         {"exitCode", static_cast<int>(result)}};
  return document;
}

}  // namespace

ExitCode checkFiles(const std::vector<fs::path>& files, const CheckOptions& options) {
  const InputList inputs = collectInputs(files, kSymbolInputs);
  ExitCode result = reportInputProblems(inputs);
  std::vector<FileFindings> found(inputs.files.size());
  BatchSummary summary;
  result = worse(result, runBatch(
                             inputs, options.batch,
                             [&](const InputFile& file, FileWork& work) {
                               checkFile(file, options, work.report, found[work.index]);
                             },
                             &summary));
  if (options.json) {
    // File names need not be UTF-8; a byte that is not becomes U+FFFD rather than an exception.
    const std::string text =
        jsonOf(found, summary, result).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    writeOut(text + "\n");
  }
  return result;
}

}  // namespace quillmark::tool
