#pragma once
// What the commands share: exit codes, problem reports and writing files whole or not at all.
#include <filesystem>
#include <string>
#include <string_view>

#include "LACssDiagnostics.h"

namespace quillmark::tool {

// Exit codes, from best to worst; a run over several files exits with the worst. A run stopped by
// SIGINT or SIGTERM exits with 130 or 143 (see Interrupts.h).
enum ExitCode : int {
  kClean = 0,        // every file was read (and written) without a problem
  kInputErrors = 1,  // some input had errors or warnings; everything that could be written was
  kFailure = 2,      // some file could not be read or written, or the command line was wrong
};

inline ExitCode worse(ExitCode a, ExitCode b) {
  return a > b ? a : b;
}

// "quillmark: FILE: message" on standard error.
void reportFailure(const std::filesystem::path& file, std::string_view message);
// "quillmark: message" on standard error.
void reportUsageError(std::string_view message);
// "FILE:LINE: message" on standard error, one line per diagnostic.
void reportDiagnostics(const std::filesystem::path& file, const LACssDiagnostics& diagnostics);

// Writes `content` to `target` through a temporary file in the same folder that is renamed over the
// target only when it is complete, so that no half-written file is ever left; the temporary file is
// removed on failure and on SIGINT or SIGTERM. A target that exists keeps its permissions; a new one
// gets those of a newly created file. Returns an empty text on success, otherwise the reason.
std::string writeFileAtomically(const std::filesystem::path& target, std::string_view content);

// Writes `content` to standard output; an empty text on success, otherwise the reason.
std::string writeStandardOutput(std::string_view content);

}  // namespace quillmark::tool
