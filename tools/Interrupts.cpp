#include "Interrupts.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace quillmark::tool {
namespace {

// Slots the handlers read without a lock: each holds a heap copy of a path or null. A run writes a
// few files at a time (one per worker), far fewer than the slots.
constexpr int kSlots = 256;
std::atomic<char*> registered[kSlots];

extern "C" void removeTemporariesAndExit(int signal) {
  for (std::atomic<char*>& slot : registered) {
    if (char* path = slot.load()) ::unlink(path);
  }
  _exit(128 + signal);
}

sigset_t interruptSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  return set;
}

}  // namespace

void installSignalHandlers() {
  static_assert(std::atomic<char*>::is_always_lock_free);
  signal(SIGXFSZ, SIG_IGN);
  struct sigaction action {};
  action.sa_handler = removeTemporariesAndExit;
  action.sa_mask = interruptSignals();
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

SignalsHeld::SignalsHeld() {
  static_assert(sizeof(saved_) >= sizeof(sigset_t));
  const sigset_t set = interruptSignals();
  pthread_sigmask(SIG_BLOCK, &set, reinterpret_cast<sigset_t*>(saved_));
}

SignalsHeld::~SignalsHeld() {
  pthread_sigmask(SIG_SETMASK, reinterpret_cast<const sigset_t*>(saved_), nullptr);
}

TemporaryFile::TemporaryFile(const std::string& path) : slot_(-1) {
  char* copy = strdup(path.c_str());
  for (int i = 0; i < kSlots && copy != nullptr; ++i) {
    char* expected = nullptr;
    if (registered[i].compare_exchange_strong(expected, copy)) {
      slot_ = i;
      return;
    }
  }
  std::free(copy);
}

TemporaryFile::~TemporaryFile() {
  if (slot_ >= 0) std::free(registered[slot_].exchange(nullptr));
}

}  // namespace quillmark::tool
