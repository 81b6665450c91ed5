#pragma once
// Runs one command over many inputs on several threads. Each input's messages are kept until every
// input before it is printed, so what a run prints, and in which order, does not depend on the
// number of threads; a progress line on a terminal and a summary line complete the run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "InputWalk.h"
#include "ToolOutput.h"

namespace quillmark::tool {

class BatchRun;

// Given to the job of one input.
class FileWork {
 public:
  std::size_t index;  // the input's place in the run
  FileReport& report;
  // Waits until every earlier input has passed its turn: work that must happen in input order
  // (copying images into a folder that other inputs share) goes between the two. Never wait with
  // signals held.
  void awaitTurn();
  void passTurn();

  FileWork(std::size_t i, FileReport& r, BatchRun& run) : index(i), report(r), run_(run) {}

 private:
  BatchRun& run_;
  bool passed_ = false;
  friend class BatchRun;
};

struct BatchOptions {
  unsigned jobs = 0;                 // threads; 0: one per core
  bool quiet = false;                // no progress line and no summary
  bool summary = true;               // print the summary line at the end
  const char* notDone = "not done";  // what the failure of an input that ran out of memory says
};

// What a run did, as the summary line gives it.
struct BatchSummary {
  std::size_t files = 0;
  std::size_t failedFiles = 0;
  std::int64_t rows = 0;
  std::map<std::string, std::int64_t> problems;
  std::map<std::string, std::int64_t> passedOver;  // what the walk passed over, by reason
  double seconds = 0;
};

using FileJob = std::function<void(const InputFile& input, FileWork& work)>;

// Runs the job over every input file, prints the reports in input order, syncs the folders the
// jobs changed, prints the summary (with what the walk passed over), and returns the worst exit
// code.
ExitCode runBatch(const InputList& inputs, const BatchOptions& options, const FileJob& job,
                  BatchSummary* summary = nullptr);

// The summary line without "quillmark: " and the line end.
std::string summaryText(const BatchSummary& summary);

// The number of threads for -j 0: the cores this process may run on.
unsigned defaultJobs();

}  // namespace quillmark::tool
