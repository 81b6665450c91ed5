#include "BatchRun.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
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

// Makes the renames and new entries of a folder durable.
std::string syncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  std::string failure;
  if (::fsync(fd) != 0 && errno != EINVAL) failure = std::strerror(errno);
  ::close(fd);
  return failure;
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
    for (std::size_t next = 0; next < inputs_.size(); ++next) {
      FileReport report = take(next, start);
      eraseProgress();
      print(report, summary);
    }
    for (std::thread& worker : workers) worker.join();
    if (publisher.joinable()) publisher.join();
    eraseProgress();
    for (const std::filesystem::path& folder : folders_) {
      const std::string failure = syncFolder(folder);
      if (!failure.empty()) {
        reportFailure(folder, "cannot be synced: " + failure);
        result_ = worse(result_, kFailure);
      }
    }
    summary.files = inputs_.size();
    summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result_;
  }

  void awaitTurn(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    turnChanged_.wait(lock, [&] { return turnsPassed_ >= index; });
  }

  void passTurn(std::size_t index) {
    std::lock_guard<std::mutex> lock(mutex_);
    passed_[index] = true;
    while (turnsPassed_ < passed_.size() && passed_[turnsPassed_]) ++turnsPassed_;
    turnChanged_.notify_all();
  }

 private:
  // Outputs are published in batches of up to this many, or after waiting this long.
  static constexpr std::size_t kBatch = 1024;
  static constexpr std::chrono::milliseconds kLongestWait{200};

  struct Slot {
    FileReport report;
    bool ready = false;  // done, and its output (if any) published
  };

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        claimable_.wait(lock, [&] { return claimed_ >= inputs_.size() || claimed_ < printed_ + window_; });
        if (claimed_ >= inputs_.size()) return;
        index = claimed_++;
        ++running_;
        // The workers still waiting have nothing left to claim.
        if (claimed_ == inputs_.size()) claimable_.notify_all();
      }
      FileReport report;
      FileWork work(index, report, *this);
      try {
        job_(inputs_[index], work);
      } catch (const std::bad_alloc&) {
        // What the file took is freed with the stack; the next file starts afresh.
        report.failure(inputs_[index].path, std::string(notDone_) + ": not enough memory");
        report.exitCode = worse(report.exitCode, kFailure);
      }
      if (!work.passed_) work.passTurn();
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --running_;
        ++finished_;
        const bool pending = report.pending != nullptr;
        slots_[index].report = std::move(report);
        if (pending) {
          if (waiting_.empty()) waitingSince_ = Clock::now();
          waiting_.push_back(index);
        } else {
          slots_[index].ready = true;
        }
      }
      changed_.notify_all();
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
        changed_.wait_for(lock, kLongestWait);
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
      changed_.notify_all();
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
    std::set<std::filesystem::path> folders;
    for (const FileReport* report : reports) folders.insert(report->pending->target().parent_path());
    std::set<dev_t> synced;
    for (const std::filesystem::path& folder : folders) {
      const char* name = folder.empty() ? "." : folder.c_str();
      struct stat info {};
      if (::stat(name, &info) != 0) return false;
      if (!synced.insert(info.st_dev).second) continue;
      const int fd = ::open(name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) return false;
      const bool fine = ::syncfs(fd) == 0;
      ::close(fd);
      if (!fine) return false;
    }
    return true;
  }

  // The report of input `index` once it is ready; the progress line is drawn meanwhile.
  FileReport take(std::size_t index, Clock::time_point start) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_[index].ready) {
      if (showProgress_) {
        const std::size_t finished = finished_;
        lock.unlock();
        drawProgress(finished, start);
        lock.lock();
      }
      changed_.wait_for(lock, std::chrono::milliseconds(100));
    }
    FileReport report = std::move(slots_[index].report);
    slots_[index].report = FileReport();
    printed_ = index + 1;
    // One more input may be claimed: one worker is enough to wake.
    claimable_.notify_one();
    // The publisher may be waiting for workers that wait for this.
    changed_.notify_all();
    return report;
  }

  void print(FileReport& report, BatchSummary& summary) {
    report.print();
    result_ = worse(result_, report.exitCode);
    summary.rows += report.rows;
    summary.failedFiles += report.failed ? 1 : 0;
    for (const auto& [code, count] : report.problems) summary.problems[code] += count;
    folders_.insert(report.syncFolders.begin(), report.syncFolders.end());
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
    std::fflush(stderr);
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
  std::set<std::filesystem::path> folders_;

  std::mutex mutex_;
  std::condition_variable claimable_;    // a worker may claim the next input
  std::condition_variable changed_;      // a report is done or ready, or a worker stopped
  std::condition_variable turnChanged_;  // another input passed its turn
  std::vector<Slot> slots_;
  std::vector<bool> passed_;
  std::size_t turnsPassed_ = 0;  // inputs 0 .. turnsPassed_-1 have passed their turn
  std::size_t claimed_ = 0;
  std::size_t printed_ = 0;
  std::size_t finished_ = 0;
  std::size_t running_ = 0;           // inputs being worked on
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

ExitCode runBatch(const std::vector<InputFile>& inputs, const BatchOptions& options, const FileJob& job,
                  BatchSummary* summaryOut) {
  BatchSummary summary;
  BatchRun run(inputs, options, job);
  const ExitCode result = run.run(summary);
  if (options.summary && !options.quiet)
    std::fprintf(stderr, "quillmark: %s\n", summaryText(summary).c_str());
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
