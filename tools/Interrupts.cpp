#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <thread>

namespace quillmark::tool {
namespace {

// Work that must not be cut holds the gate shared; the signal thread takes it whole, so it waits
// for that work to end and none starts after it.
std::shared_mutex& gate() {
  static std::shared_mutex mutex;
  return mutex;
}
std::atomic<bool> stopping{false};
thread_local int heldDepth = 0;

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}
// A multiset: two registrations of one path (never made by us, but harmless) stay balanced.
std::multiset<std::string>& registry() {
  static std::multiset<std::string> paths;
  return paths;
}

std::atomic<void (*)()> stopNote{nullptr};

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

[[noreturn]] void stopOnSignal(sigset_t set) {
  int signal = 0;
  while (sigwait(&set, &signal) != 0) {
  }
  stopping = true;
  gate().lock();
  {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (const std::string& path : registry()) ::unlink(path.c_str());
  }
  if (void (*note)() = stopNote.load()) note();
  _exit(128 + signal);
}

}  // namespace

void installSignalHandlers() {
  signal(SIGXFSZ, SIG_IGN);
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::thread(stopOnSignal, set).detach();
}

SignalsHeld::SignalsHeld() {
  if (heldDepth++ > 0) return;
  gate().lock_shared();
  if (stopping) {
    // The signal thread is waiting for the gate: let it in and wait here for the exit.
    gate().unlock_shared();
    for (;;) pause();
  }
}

SignalsHeld::~SignalsHeld() {
  if (--heldDepth == 0) gate().unlock_shared();
}

TemporaryFile::TemporaryFile(const std::string& path) : path_(path) {
  std::lock_guard<std::mutex> lock(registryMutex());
  registry().insert(path_);
}

TemporaryFile::~TemporaryFile() {
  std::lock_guard<std::mutex> lock(registryMutex());
  auto found = registry().find(path_);
  if (found != registry().end()) registry().erase(found);
}

void setStopNote(void (*note)()) {
  stopNote = note;
}

}  // namespace quillmark::tool
