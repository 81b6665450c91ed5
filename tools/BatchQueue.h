#pragma once
// Claiming the jobs of a run and keeping them in order. Workers claim jobs in input order, at most
// a window ahead of the printing (which bounds the reports kept), and hand each job's report into
// its slot; a report whose outputs wait for their names goes on the publisher's list first. The
// printer takes the reports in input order as they become ready. One mutex for all of it, taken
// once per job: handing in one report and claiming the next job go together.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

#include "FileReport.h"

namespace quillmark::tool {

class BatchQueue {
 public:
  // Outputs are published in batches of up to this many, or after waiting this long.
  static constexpr std::size_t kBatch = 1024;
  static constexpr std::chrono::milliseconds kLongestWait{200};
  // The printer is woken for a run of reports rather than for each one; workers that write
  // nothing run ahead of the printing by four such runs (and the threads), so that they never wait
  // for a printer that has not been woken yet.
  static constexpr std::size_t kPrintRun = 64;
  static constexpr std::size_t kPrintWindow = 4 * kPrintRun;

  // `jobs` jobs; workers run at most `window` jobs ahead of the printing.
  BatchQueue(std::size_t jobs, std::size_t window);
  // Where no thread prints while the jobs run, every job may be claimed at once.
  void unbounded();

  // Worker: the first job to work on; false when there is none.
  bool claim(std::size_t& index);
  // Worker: the report of job `index`, which had `inputs` inputs, and the next job claimed in the
  // same lock; false when there is none.
  bool handIn(std::size_t index, std::size_t inputs, FileReport report, bool turnPassed, std::size_t& next);
  // Work that must happen in input order waits for every earlier job to pass its turn.
  void awaitTurn(std::size_t index);
  void passTurn(std::size_t index);

  // Publisher: the next batch of jobs whose outputs wait, with their reports, once there are
  // enough or they waited long enough; false when every job is in and nothing waits.
  bool takeBatch(std::vector<std::size_t>& batch, std::vector<FileReport*>& reports);
  void published(const std::vector<std::size_t>& batch);

  // Printer: the ready reports from job `next` on, at least one, in input order. While it waits,
  // `whileWaiting` is called now and then with the number of inputs done (for the progress line).
  void takeReady(std::size_t next, std::vector<FileReport>& ready,
                 const std::function<void(std::size_t)>& whileWaiting);

 private:
  using Clock = std::chrono::steady_clock;
  struct Slot {
    FileReport report;
    bool ready = false;  // done, and its outputs (if any) published
  };

  bool claimOpen() const { return claimed_ >= slots_.size() || claimed_ < printed_ + window_; }
  bool claimLocked(std::unique_lock<std::mutex>& lock, std::size_t& index);
  void passTurnLocked(std::size_t index);
  void wakePrinter();
  bool timeToPublish() const;

  std::mutex mutex_;
  std::condition_variable claimable_;    // a worker may claim the next job
  std::condition_variable printable_;    // the next report to print is ready
  std::condition_variable publishable_;  // outputs wait to be published, or every job is done
  std::condition_variable turnChanged_;  // another job passed its turn
  std::vector<Slot> slots_;
  std::vector<bool> passed_;
  std::size_t window_;
  std::size_t turnsPassed_ = 0;  // jobs 0 .. turnsPassed_-1 have passed their turn
  std::size_t claimed_ = 0;
  std::size_t printed_ = 0;
  std::size_t finished_ = 0;
  std::size_t finishedInputs_ = 0;
  std::size_t running_ = 0;           // jobs being worked on
  std::size_t claimWaiters_ = 0;      // workers waiting on claimable_
  std::size_t turnWaiters_ = 0;       // workers waiting on turnChanged_
  bool printerWaits_ = false;         // the printer waits on printable_
  std::size_t readyUpTo_ = 0;         // slots 0 .. readyUpTo_-1 are ready
  std::vector<std::size_t> waiting_;  // done jobs whose outputs wait to be published
  Clock::time_point waitingSince_;
};

}  // namespace quillmark::tool
