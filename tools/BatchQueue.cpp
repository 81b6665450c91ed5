#include "BatchQueue.h"

#include "Interrupts.h"

namespace quillmark::tool {

BatchQueue::BatchQueue(std::size_t jobs, std::size_t window)
    : slots_(jobs), passed_(jobs, false), window_(std::max<std::size_t>(window, 1)) {}

void BatchQueue::unbounded() {
  std::lock_guard<std::mutex> lock(mutex_);
  window_ = slots_.size() + 1;
}

bool BatchQueue::claim(std::size_t& index) {
  std::unique_lock<std::mutex> lock(mutex_);
  return claimLocked(lock, index);
}

bool BatchQueue::claimLocked(std::unique_lock<std::mutex>& lock, std::size_t& index) {
  if (!claimOpen()) {
    ++claimWaiters_;
    claimable_.wait(lock, [&] { return claimOpen(); });
    --claimWaiters_;
  }
  if (claimed_ >= slots_.size()) return false;
  stopIfSignalled();
  index = claimed_++;
  ++running_;
  // The workers still waiting have nothing left to claim.
  if (claimed_ == slots_.size() && claimWaiters_ > 0) claimable_.notify_all();
  return true;
}

bool BatchQueue::handIn(std::size_t index, std::size_t inputs, FileReport report, bool turnPassed,
                        std::size_t& next) {
  const bool pending = !report.outputs.empty();
  std::unique_lock<std::mutex> lock(mutex_);
  if (!turnPassed) passTurnLocked(index);
  --running_;
  ++finished_;
  finishedInputs_ += inputs;
  slots_[index].report = std::move(report);
  if (pending) {
    if (waiting_.empty()) waitingSince_ = Clock::now();
    waiting_.push_back(index);
  } else {
    slots_[index].ready = true;
    wakePrinter();
  }
  if (timeToPublish() || finished_ == slots_.size()) publishable_.notify_one();
  return claimLocked(lock, next);
}

void BatchQueue::awaitTurn(std::size_t index) {
  std::unique_lock<std::mutex> lock(mutex_);
  ++turnWaiters_;
  turnChanged_.wait(lock, [&] { return turnsPassed_ >= index; });
  --turnWaiters_;
}

void BatchQueue::passTurn(std::size_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  passTurnLocked(index);
}

// Called with the lock held; wakes a thread only when one waits for it, since a wake-up per job
// costs more than checking a small file.
void BatchQueue::passTurnLocked(std::size_t index) {
  passed_[index] = true;
  const std::size_t before = turnsPassed_;
  while (turnsPassed_ < passed_.size() && passed_[turnsPassed_]) ++turnsPassed_;
  if (turnWaiters_ > 0 && turnsPassed_ != before) turnChanged_.notify_all();
}

// Called with the lock held. The printer is woken for a run of reports, or when no more can come:
// the last job is done, or the workers wait for the printing.
void BatchQueue::wakePrinter() {
  while (readyUpTo_ < slots_.size() && slots_[readyUpTo_].ready) ++readyUpTo_;
  if (!printerWaits_ || readyUpTo_ == printed_) return;
  if (readyUpTo_ - printed_ >= kPrintRun || readyUpTo_ == slots_.size() || (running_ == 0 && !claimOpen()))
    printable_.notify_one();
}

// Called with the lock held: whether the publisher should publish what waits now rather than wait
// for more.
bool BatchQueue::timeToPublish() const {
  if (waiting_.empty()) return false;
  const bool stalled = running_ == 0 && (claimed_ >= slots_.size() || claimed_ >= printed_ + window_);
  return waiting_.size() >= kBatch || stalled || Clock::now() - waitingSince_ >= kLongestWait;
}

bool BatchQueue::takeBatch(std::vector<std::size_t>& batch, std::vector<FileReport*>& reports) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (waiting_.empty() && finished_ == slots_.size()) return false;
    if (timeToPublish()) break;
    publishable_.wait_for(lock, kLongestWait);
  }
  batch.clear();
  batch.swap(waiting_);
  reports.clear();
  for (std::size_t index : batch) reports.push_back(&slots_[index].report);
  return true;
}

void BatchQueue::published(const std::vector<std::size_t>& batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (std::size_t index : batch) slots_[index].ready = true;
  wakePrinter();
}

void BatchQueue::takeReady(std::size_t next, std::vector<FileReport>& ready,
                           const std::function<void(std::size_t)>& whileWaiting) {
  ready.clear();
  std::unique_lock<std::mutex> lock(mutex_);
  while (!slots_[next].ready) {
    if (whileWaiting) {
      const std::size_t finished = finishedInputs_;
      lock.unlock();
      whileWaiting(finished);
      lock.lock();
      if (slots_[next].ready) break;
    }
    printerWaits_ = true;
    printable_.wait_for(lock, std::chrono::milliseconds(100));
    printerWaits_ = false;
    // Where no thread takes the signals, they are looked at here and between jobs.
    stopIfSignalled();
  }
  for (std::size_t at = next; at < slots_.size() && slots_[at].ready; ++at) {
    ready.push_back(std::move(slots_[at].report));
    slots_[at].report = FileReport();
  }
  printed_ = next + ready.size();
  // As many more jobs may be claimed as were taken.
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

}  // namespace quillmark::tool
