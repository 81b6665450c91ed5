#pragma once
// Runs code as on a kernel without openat2: a seccomp filter makes the call fail with ENOSYS, so
// that the door's lookup by hand is what is tested. The filter holds for the process that installs
// it and for whatever it starts.
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <functional>
#include <string>

inline bool forbidOpenat2() {
#ifdef SYS_openat2
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOSYS & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
    return false;
  // The call is gone indeed.
  struct {
    unsigned long long flags, mode, resolve;
  } how{O_RDONLY, 0, 0};
  return syscall(SYS_openat2, AT_FDCWD, ".", &how, sizeof how) == -1 && errno == ENOSYS;
#else
  return true;
#endif
}

// Runs `work` in a child process without openat2 and returns what it wrote to the pipe it is given;
// "child failed" when the filter could not be installed or the child did not end well.
inline std::string inChildWithoutOpenat2(const std::function<std::string()>& work) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const std::string result = forbidOpenat2() ? work() : std::string("child failed: no seccomp filter");
    for (std::size_t done = 0; done < result.size();) {
      const ssize_t wrote = write(pipeEnds[1], result.data() + done, result.size() - done);
      if (wrote <= 0) break;
      done += static_cast<std::size_t>(wrote);
    }
    _exit(0);
  }
  close(pipeEnds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<std::size_t>(got));
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) result += "child failed";
  return result;
}

// std::system, with openat2 forbidden to the command.
inline int systemWithoutOpenat2(const std::string& command) {
  const pid_t child = fork();
  if (child == 0) {
    if (!forbidOpenat2()) _exit(97);
    execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
    _exit(98);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return status;
}
