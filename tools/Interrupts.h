#pragma once
// Faults and signals that must not leave half-written files: SIGXFSZ is ignored so that a write
// beyond the file-size limit fails with an error, and SIGINT and SIGTERM remove every temporary file
// still registered before the process exits with 128 + the signal (130, 143).
#include <string>

namespace quillmark::tool {

void installSignalHandlers();

// Keeps SIGINT and SIGTERM waiting while it lives, for work that must not stop half-way and leaves
// no temporary file of ours (a writer copying images, a rename that publishes a file).
class SignalsHeld {
 public:
  SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  ~SignalsHeld();

 private:
  unsigned long long saved_[16];  // the previous signal mask, large enough for a sigset_t
};

// A file that the signal handlers remove while it is registered. Create and register a file with
// signals held, and release it with signals held once it has its final name or is removed, so that
// a handler never meets a half-made registration (threads other than the main one keep the signals
// blocked for the same reason).
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& path);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

 private:
  int slot_;
};

}  // namespace quillmark::tool
