#include "BatchRun.h"

#include <fcntl.h>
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

void writeOut(FILE* stream, const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stream);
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

class BatchRun {
 public:
  BatchRun(const std::vector<InputFile>& inputs, const BatchOptions& options, const FileJob& job)
      : inputs_(inputs), job_(job), slots_(inputs.size()), passed_(inputs.size(), false) {
    jobs_ = options.jobs == 0 ? defaultJobs() : options.jobs;
    jobs_ = static_cast<unsigned>(std::max<std::size_t>(1, std::min<std::size_t>(jobs_, inputs.size())));
    // Workers run ahead of the printing by this much at most, which bounds the reports kept.
    window_ = 4 * static_cast<std::size_t>(jobs_) + 16;
    showProgress_ = !options.quiet && isatty(STDERR_FILENO) == 1;
    notDone_ = options.notDone;
  }

  ExitCode run(BatchSummary& summary) {
    const Clock::time_point start = Clock::now();
    if (showProgress_) setStopNote(eraseProgress);
    std::vector<std::thread> workers;
    try {
      for (unsigned i = 0; i < jobs_ && !inputs_.empty(); ++i) workers.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      // No more threads (a limit on processes or on memory): those that started do the work.
    }
    if (workers.empty()) {
      window_ = inputs_.size();
      work();
    }
    ExitCode result = kClean;
    std::set<std::filesystem::path> folders;
    for (std::size_t next = 0; next < inputs_.size(); ++next) {
      FileReport report = waitFor(next, start);
      eraseProgress();
      for (const FileReport::Chunk& chunk : report.chunks_) {
        // Standard error is unbuffered: what went to standard output before it goes out first.
        if (chunk.toError) std::fflush(stdout);
        writeOut(chunk.toError ? stderr : stdout, chunk.text);
      }
      std::fflush(stdout);
      result = worse(result, report.exitCode);
      summary.rows += report.rows;
      summary.failedFiles += report.failed ? 1 : 0;
      for (const auto& [code, count] : report.problems) summary.problems[code] += count;
      folders.insert(report.syncFolders.begin(), report.syncFolders.end());
    }
    for (std::thread& worker : workers) worker.join();
    eraseProgress();
    for (const std::filesystem::path& folder : folders) {
      const std::string failure = syncFolder(folder);
      if (!failure.empty()) {
        reportFailure(folder, "cannot be synced: " + failure);
        result = worse(result, kFailure);
      }
    }
    summary.files = inputs_.size();
    summary.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    return result;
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
  struct Slot {
    FileReport report;
    bool done = false;
  };

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        claimable_.wait(lock, [&] { return claimed_ >= inputs_.size() || claimed_ < printed_ + window_; });
        if (claimed_ >= inputs_.size()) return;
        index = claimed_++;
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
        slots_[index].report = std::move(report);
        slots_[index].done = true;
        ++finished_;
      }
      finishedOne_.notify_all();
    }
  }

  FileReport waitFor(std::size_t index, Clock::time_point start) {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!slots_[index].done) {
      if (showProgress_) {
        const std::size_t finished = finished_;
        lock.unlock();
        drawProgress(finished, start);
        lock.lock();
      }
      finishedOne_.wait_for(lock, std::chrono::milliseconds(100));
    }
    FileReport report = std::move(slots_[index].report);
    slots_[index].report = FileReport();
    printed_ = index + 1;
    claimable_.notify_all();
    return report;
  }

  void drawProgress(std::size_t finished, Clock::time_point start) {
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (seconds < 0.2) return;  // a short run shows none
    const double rate = finished / seconds;
    char line[160];
    if (rate > 0) {
      std::snprintf(line, sizeof line, "\r\033[Kquillmark: %zu of %zu files, %.0f files/s, %.0f s left", finished,
                    inputs_.size(), rate, (inputs_.size() - finished) / rate);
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

  std::mutex mutex_;
  std::condition_variable claimable_;
  std::condition_variable finishedOne_;
  std::condition_variable turnChanged_;
  std::vector<Slot> slots_;
  std::vector<bool> passed_;
  std::size_t turnsPassed_ = 0;  // inputs 0 .. turnsPassed_-1 have passed their turn
  std::size_t claimed_ = 0;
  std::size_t printed_ = 0;
  std::size_t finished_ = 0;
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
  if (options.summary && !options.quiet) std::fprintf(stderr, "quillmark: %s\n", summaryText(summary).c_str());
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
