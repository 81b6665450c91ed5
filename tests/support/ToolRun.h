#pragma once
// Running the command-line tool from a test: its exit code and what it printed.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TempDir.h"

struct ToolResult {
  int exitCode;
  std::string out;
  std::string err;
};

// Runs the tool with the arguments, each quoted for the shell, after the shell command `prefix`.
inline ToolResult runQuillmark(const std::vector<std::string>& arguments, const std::string& prefix = "") {
  TempDir capture;
  std::string command = prefix + "'" + QUILLMARK_TOOL + "'";
  for (const std::string& argument : arguments) command.append(" '").append(argument).append("'");
  command.append(" >'").append((capture.path() / "out").string()).append("' 2>'");
  command.append((capture.path() / "err").string()).append("'");
  int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(capture.path() / "out"),
          readFile(capture.path() / "err")};
}
