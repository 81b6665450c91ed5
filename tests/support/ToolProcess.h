#pragma once
// Starts the command-line tool (QUILLMARK_TOOL) as a process of its own, so that a test can send
// it a signal while it works.
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Standard error goes to `err`, standard output nowhere; wait for the process with waitpid.
inline pid_t startTool(const std::vector<std::string>& arguments, const std::filesystem::path& err) {
  const pid_t child = fork();
  if (child == 0) {
    std::vector<char*> argv{const_cast<char*>(QUILLMARK_TOOL)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    if (!freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout)) _exit(99);
    execv(QUILLMARK_TOOL, argv.data());
    _exit(98);
  }
  return child;
}
