#pragma once
// Runs the command-line tool (QUILLMARK_TOOL) and collects what it printed and its exit code.
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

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
