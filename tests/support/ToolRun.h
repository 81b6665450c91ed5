#pragma once
// Runs the command-line tool (QUILLMARK_TOOL) and collects what it printed and its exit code.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "NoOpenat2.h"
#include "Privileges.h"
#include "TempDir.h"

struct ToolRun {
  int exitCode;
  std::string out;
  std::string err;
};

// Each argument is quoted for the shell; `prefix` is a shell command run first (a ulimit, say).
inline ToolRun runTool(const std::vector<std::string>& arguments, const std::string& prefix = "") {
  TempDir capture;
  std::string command = prefix + "'" + QUILLMARK_TOOL + "'";
  for (const std::string& argument : arguments) command += " '" + argument + "'";
  command += " >'" + (capture.path() / "out").string() + "' 2>'" + (capture.path() / "err").string() + "'";
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(capture.path() / "out"),
          readFile(capture.path() / "err")};
}

inline std::string shellQuoted(const std::string& text) {
  std::string result = "'";
  for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return result + "'";
}

// How runToolIn runs the tool: a shell command first (a ulimit, cd, variables), where standard
// output goes (captured when empty: a redirection such as ">/dev/full" otherwise), where standard
// input comes from, and a program that runs the tool (timeout 20, say).
struct ToolShell {
  std::string before;
  std::string standardOutput;
  std::string standardInput = "/dev/null";
  std::string runner;
  bool withoutOpenat2 = false;  // as on a kernel without it (see NoOpenat2.h)
};

// Any argument may hold any byte but NUL. A tool killed by a signal gives 128 + the signal.
inline ToolRun runToolIn(const ToolShell& shell, const std::vector<std::string>& arguments) {
  TempDir capture;
  std::string command = shell.before;
  command.append(" exec ").append(shell.runner).append(" ").append(shellQuoted(QUILLMARK_TOOL));
  for (const std::string& argument : arguments) command.append(" ").append(shellQuoted(argument));
  command.append(" <").append(shellQuoted(shell.standardInput));
  // Appended piece by piece: GCC 12 at -O3 mistakes ">" + a string for an overlapping copy.
  if (shell.standardOutput.empty()) {
    command.append(" >").append(shellQuoted((capture.path() / "out").string()));
  } else {
    command.append(" ").append(shell.standardOutput);
  }
  command.append(" 2>").append(shellQuoted((capture.path() / "err").string()));
  const int status = shell.withoutOpenat2 ? systemWithoutOpenat2(command) : std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1,
          readFile(capture.path() / "out"), readFile(capture.path() / "err")};
}
