#include "BatchRun.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "Interrupts.h"
#include "StandardStreams.h"

namespace quillmark::tool {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<bool> progressShown{false};

void eraseProgress() {
  if (progressShown.exchange(false)) {
    static const char kErase[] = "\r\033[K";
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, kErase, sizeof kErase - 1);
  }
}

}  // namespace

// Workers take the inputs in order and leave each report in its slot. An output written under a
// temporary name waits for the publisher thread, which syncs the data of every waiting output with
// one syncfs and then gives each its name; the main thread prints the reports in input order as
// they become ready, and draws the progress line.
class BatchRun {
 public:
  BatchRun(const std::vector<InputFile>& inputs, const BatchOptions& options, const FileJob& job)
      : inputs_(inputs), job_(job), slots_(inputs.size()), passed_(inputs.size(), false) {
    jobs_ = options.jobs == 0 ? defaultJobs() : options.jobs;
    jobs_ = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs_, inputs.size())));
    // Workers run ahead of the printing by this much at most, which bounds the reports kept; it
    // leaves room for a whole batch of outputs waiting to be published.
    window_ = std::max<std::size_t>(4 * static_cast<std::size_t>(jobs_) + 16, 2 * kBatch);
    showProgress_ = !options.quiet && isatty(STDERR_FILENO) == 1;
    notDone_ = options.notDone;
  }

  ExitCode run(BatchSummary& summary) {
    const Clock::time_point start = Clock::now();
    if (showProgress_) setStopNote(eraseProgress);
    std::vector<std::thread> workers;
    std::thread publisher;
    try {
      publisher = std::thread([this] { publishAll(); });
      for (unsigned i = 0; i < jobs_ && !inputs_.empty(); ++i) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads (a limit on processes or on memory): those that started do the work.
    }
    if (workers.empty() || !publisher.joinable()) {
      // Without a thread of either kind, this one does all the work before it prints.
      window_ = inputs_.size() + 1;
      if (workers.empty()) work();
      if (!publisher.joinable()) publishAll();
    }
    std::vector<FileReport> ready;
    for (std::size_t next = 0; next < inputs_.size(); next += ready.size()) {
      takeReady(next, start, ready);
      eraseProgress();
      for (FileReport& report : ready) print(report, summary);
    }
    for (std::thread& worker : workers) worker.join();
    if (publisher.joinable()) publisher.join();
    eraseProgress();
    syncFolders();
    summary.files = inputs_.size();
    summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result_;
  }

  void awaitTurn(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    ++turnWaiters_;
    turnChanged_.wait(lock, [&] { return turnsPassed_ >= index; });
    --turnWaiters_;
  }

  void passTurn(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    passTurnLocked(index);
  }

 private:
  // Outputs are published in batches of up to this many, or after waiting this long.
  static constexpr std::size_t kBatch = 1024;
  static constexpr std::chrono::milliseconds kLongestWait{200};
  // The main thread prints reports in runs of this many while more are on their way.
  static constexpr std::size_t kPrintRun = 64;

  struct Slot {
    FileReport report;
    bool ready = false;  // done, and its output (if any) published
  };

  // Called with the lock held; wakes a thread only when one waits for it, since a wake-up per
  // input costs more than checking a small file.
  void passTurnLocked(std::size_t index) {
    passed_[index] = true;
    const std::size_t before = turnsPassed_;
    while (turnsPassed_ < passed_.size() && passed_[turnsPassed_]) ++turnsPassed_;
    if (turnWaiters_ > 0 && turnsPassed_ != before) turnChanged_.notify_all();
  }

  // Called with the lock held. The main thread is woken for a run of reports rather than for each
  // one, or when no more can come: the last input is done, or the workers wait for the printing.
  void wakePrinter() {
    while (readyUpTo_ < slots_.size() && slots_[readyUpTo_].ready) ++readyUpTo_;
    if (!printerWaits_ || readyUpTo_ == printed_) return;
    if (readyUpTo_ - printed_ >= kPrintRun || readyUpTo_ == slots_.size() || (running_ == 0 && !claimOpen()))
      printable_.notify_one();
  }

  bool claimOpen() const { return claimed_ >= inputs_.size() || claimed_ < printed_ + window_; }

  // One lock per input: handing in one report and claiming the next input go together.
  void work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (!claimOpen()) {
        ++claimWaiters_;
        claimable_.wait(lock, [&] { return claimOpen(); });
        --claimWaiters_;
      }
      if (claimed_ >= inputs_.size()) return;
      stopIfSignalled();
      const std::size_t index = claimed_++;
      ++running_;
      // The workers still waiting have nothing left to claim.
      if (claimed_ == inputs_.size() && claimWaiters_ > 0) claimable_.notify_all();
      lock.unlock();
      FileReport report;
      FileWork work(index, report, *this);
      try {
        job_(inputs_[index], work);
      } catch (const std::bad_alloc&) {
        // What the file took is freed with the stack; the next file starts afresh.
        report.failure(inputs_[index].path, std::string(notDone_) + ": not enough memory");
        report.exitCode = worse(report.exitCode, kFailure);
      }
      const bool pending = report.pending != nullptr;
      lock.lock();
      if (!work.passed_) {
        work.passed_ = true;
        passTurnLocked(index);
      }
      --running_;
      ++finished_;
      slots_[index].report = std::move(report);
      if (pending) {
        if (waiting_.empty()) waitingSince_ = Clock::now();
        waiting_.push_back(index);
      } else {
        slots_[index].ready = true;
        wakePrinter();
      }
      if (timeToPublish() || finished_ == inputs_.size()) publishable_.notify_one();
    }
  }

  // Whether the publisher should publish what waits now rather than wait for more.
  bool timeToPublish() const {
    if (waiting_.empty()) return false;
    const bool stalled = running_ == 0 && (claimed_ >= inputs_.size() || claimed_ >= printed_ + window_);
    return waiting_.size() >= kBatch || stalled || Clock::now() - waitingSince_ >= kLongestWait;
  }

  void publishAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (waiting_.empty() && finished_ == inputs_.size()) return;
      if (!timeToPublish()) {
        publishable_.wait_for(lock, kLongestWait);
        continue;
      }
      std::vector<std::size_t> batch;
      batch.swap(waiting_);
      std::vector<FileReport*> reports;
      for (std::size_t index : batch) reports.push_back(&slots_[index].report);
      lock.unlock();
      publish(reports);
      lock.lock();
      for (std::size_t index : batch) slots_[index].ready = true;
      wakePrinter();
    }
  }

  // Syncs the data of the outputs at once, then gives each its name.
  static void publish(const std::vector<FileReport*>& reports) {
    if (!syncData(reports)) {
      // The file system would not sync as a whole: each file on its own.
      for (FileReport* report : reports) {
        const std::string failure = report->pending->syncData();
        if (!failure.empty()) fail(*report, failure);
      }
    }
    for (FileReport* report : reports) {
      if (report->pending == nullptr) continue;
      const std::string failure = report->pending->publish();
      if (!failure.empty()) fail(*report, failure);
      report->pending.reset();
    }
  }

  static void fail(FileReport& report, const std::string& failure) {
    report.failure(report.pending->target(), "cannot be written: " + failure);
    report.exitCode = kFailure;
    report.pending.reset();
    report.syncFolders.clear();
  }

  // One syncfs per file system that the outputs lie on; false when one fails.
  static bool syncData(const std::vector<FileReport*>& reports) {
    std::set<std::uint64_t> synced;
    for (const FileReport* report : reports) {
      const LBOutputFolder folder = report->pending->place().open();
      if (!folder.isOpen()) return false;
      if (!synced.insert(folder.identity().device).second) continue;
      if (!folder.syncFileSystem().empty()) return false;
    }
    return true;
  }

  // The reports from input `index` on that are ready, at least one, in input order; the progress
  // line is drawn while the first is awaited.
  void takeReady(std::size_t index, Clock::time_point start, std::vector<FileReport>& ready) {
    ready.clear();
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_[index].ready) {
      if (showProgress_) {
        const std::size_t finished = finished_;
        lock.unlock();
        drawProgress(finished, start);
        lock.lock();
        if (slots_[index].ready) break;
      }
      printerWaits_ = true;
      printable_.wait_for(lock, std::chrono::milliseconds(100));
      printerWaits_ = false;
      // Where no thread takes the signals, they are looked at here and between inputs.
      stopIfSignalled();
    }
    for (std::size_t next = index; next < slots_.size() && slots_[next].ready; ++next) {
      ready.push_back(std::move(slots_[next].report));
      slots_[next].report = FileReport();
    }
    printed_ = index + ready.size();
    // As many more inputs may be claimed as were taken.
    if (claimWaiters_ > 0) {
      if (ready.size() == 1) {
        claimable_.notify_one();
      } else {
        claimable_.notify_all();
      }
    }
    // The publisher may be waiting for workers that wait for this.
    if (timeToPublish()) publishable_.notify_one();
  }

  void print(FileReport& report, BatchSummary& summary) {
    report.print();
    result_ = worse(result_, report.exitCode);
    summary.rows += report.rows;
    summary.failedFiles += report.failed ? 1 : 0;
    for (const auto& [code, count] : report.problems) summary.problems[code] += count;
    for (const OutputPlace& place : report.syncFolders) folders_.emplace(place.path(), place);
  }

  // The renames and new entries of each folder made durable.
  void syncFolders() {
    for (const auto& [path, place] : folders_) {
      const LBOutputFolder folder = place.open();
      const std::string failure = folder.isOpen() ? folder.sync() : folder.failure();
      if (!failure.empty()) {
        reportFailure(path, "cannot be synced: " + failure);
        result_ = worse(result_, kFailure);
      }
    }
    folders_.clear();
  }

  void drawProgress(std::size_t finished, Clock::time_point start) {
    const Clock::time_point now = Clock::now();
    const double seconds = std::chrono::duration<double>(now - start).count();
    // A short run shows none, and a long one redraws ten times a second at most.
    if (seconds < 0.2 || now - lastDrawn_ < std::chrono::milliseconds(100)) return;
    lastDrawn_ = now;
    const double rate = finished / seconds;
    char line[160];
    if (rate > 0) {
      std::snprintf(line, sizeof line, "\r\033[Kquillmark: %zu of %zu files, %.0f files/s, %.0f s left",
                    finished, inputs_.size(), rate, (inputs_.size() - finished) / rate);
    } else {
      std::snprintf(line, sizeof line, "\r\033[Kquillmark: %zu of %zu files", finished, inputs_.size());
    }
    flushOut();
    [[maybe_unused]] ssize_t ignored = ::write(STDERR_FILENO, line, std::strlen(line));
    progressShown = true;
  }

  const std::vector<InputFile>& inputs_;
  const FileJob& job_;
  unsigned jobs_ = 1;
  std::size_t window_ = 1;
  bool showProgress_ = false;
  const char* notDone_ = "";
  Clock::time_point lastDrawn_;
  // The main thread's own.
  ExitCode result_ = kClean;
  std::map<std::string, OutputPlace> folders_;

  std::mutex mutex_;
  std::condition_variable claimable_;    // a worker may claim the next input
  std::condition_variable printable_;    // the next report to print is ready
  std::condition_variable publishable_;  // outputs wait to be published, or every input is done
  std::condition_variable turnChanged_;  // another input passed its turn
  std::vector<Slot> slots_;
  std::vector<bool> passed_;
  std::size_t turnsPassed_ = 0;  // inputs 0 .. turnsPassed_-1 have passed their turn
  std::size_t claimed_ = 0;
  std::size_t printed_ = 0;
  std::size_t finished_ = 0;
  std::size_t running_ = 0;           // inputs being worked on
  std::size_t claimWaiters_ = 0;      // workers waiting on claimable_
  std::size_t turnWaiters_ = 0;       // workers waiting on turnChanged_
  bool printerWaits_ = false;         // the main thread waits on printable_
  std::size_t readyUpTo_ = 0;         // slots 0 .. readyUpTo_-1 are ready
  std::vector<std::size_t> waiting_;  // done inputs whose outputs wait to be published
  Clock::time_point waitingSince_;
};

void FileWork::awaitTurn() {
  run_.awaitTurn(index);
}

void FileWork::passTurn() {
  if (passed_) return;
  passed_ = true;
  run_.passTurn(index);
}

ExitCode runBatch(const InputList& inputs, const BatchOptions& options, const FileJob& job,
                  BatchSummary* summaryOut) {
  BatchSummary summary;
  summary.passedOver = inputs.passedOver;
  BatchRun run(inputs.files, options, job);
  const ExitCode result = run.run(summary);
  if (options.summary && !options.quiet) writeErr("quillmark: " + summaryText(summary) + "\n");
  if (summaryOut != nullptr) *summaryOut = summary;
  return result;
}

std::string summaryText(const BatchSummary& summary) {
  auto counted = [](std::int64_t count, const char* one, const char* many) {
    return std::to_string(count) + " " + (count == 1 ? one : many);
  };
  std::string text = counted(static_cast<std::int64_t>(summary.files), "file", "files") + ", " +
                     counted(summary.rows, "row", "rows");
  std::int64_t problems = 0;
  std::string kinds;
  for (const auto& [code, count] : summary.problems) {
    problems += count;
    kinds.append(kinds.empty() ? "" : ", ").append(std::to_string(count)).append(" ").append(code);
  }
  text += ", " + counted(problems, "problem", "problems");
  if (!kinds.empty()) text += " (" + kinds + ")";
  if (summary.failedFiles > 0) {
    text += ", " + counted(static_cast<std::int64_t>(summary.failedFiles), "file", "files") + " failed";
  }
  std::int64_t passed = 0;
  std::string reasons;
  for (const auto& [reason, count] : summary.passedOver) {
    passed += count;
    reasons.append(reasons.empty() ? "" : ", ").append(std::to_string(count)).append(" ").append(reason);
  }
  if (passed > 0) text += ", " + std::to_string(passed) + " passed over (" + reasons + ")";
  char timing[80];
  const double rate = summary.seconds > 0 ? summary.files / summary.seconds : 0;
  std::snprintf(timing, sizeof timing, ", %.2f s, %.0f files/s", summary.seconds, rate);
  return text + timing;
}

unsigned defaultJobs() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace quillmark::tool
