#pragma once
// What the benchmarks share: a fixed-seed generator, timing, the peak memory of a child process and
// a scratch folder.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// A fixed-seed generator, so that every run reads the same bytes.
class Random {
 public:
  explicit Random(std::uint64_t seed = 0x9e3779b97f4a7c15u) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  int between(int low, int high) { return low + static_cast<int>(next() % static_cast<std::uint64_t>(high - low + 1)); }
  template <class T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[next() % N];
  }

 private:
  std::uint64_t state_;
};

template <class F>
double secondsOf(F&& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

template <class F>
double bestOf(int repeat, F&& work) {
  double best = 1e300;
  for (int i = 0; i < repeat; ++i) best = std::min(best, secondsOf(work));
  return best;
}

// Peak resident set of a child that runs `work`, in KiB. Whatever the parent holds counts in every
// child alike, so the difference to an empty child is what `work` took.
template <class F>
long peakKibOfChild(F&& work) {
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return -1;
  return usage.ru_maxrss;
}

// Wall time of a child process that runs `work` and exits, from fork to its end: what a whole
// process of that work costs, its exit included.
template <class F>
double secondsOfChild(F&& work) {
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    work();
    _exit(0);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall time of a program run with `arguments` (the first its path, searched in PATH), from fork to
// its end, its output thrown away; negative when it could not run or failed.
inline double secondsOfProgram(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::fflush(nullptr);
  const auto start = Clock::now();
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) _exit(127);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count();
}

inline double mib(double bytes) { return bytes / (1024.0 * 1024.0); }

// The figures of one run beside their goals, printed as a table at the end. A goal is an upper
// bound (add) or a lower one (addAtLeast); `flat` marks a figure whose goal is to stay the same
// across sizes.
class Goals {
 public:
  void add(std::string figure, double now, double goal, const char* unit = "") {
    rows_.push_back({std::move(figure), now, goal, unit, false});
  }
  void addAtLeast(std::string figure, double now, double goal, const char* unit = "") {
    rows_.push_back({std::move(figure), now, goal, unit, true});
  }
  void print() const {
    std::printf("\nFigures against their goals:\n");
    for (const Row& row : rows_) {
      const bool met = row.atLeast ? row.now >= row.goal : row.now <= row.goal;
      std::printf("  %-72s %8.2f%-2s %s %6.2f%-2s %s\n", row.figure.c_str(), row.now, row.unit,
                  row.atLeast ? "goal at least" : "goal at most", row.goal, row.unit, met ? "met" : "NOT MET");
    }
  }

 private:
  struct Row {
    std::string figure;
    double now;
    double goal;
    const char* unit;
    bool atLeast;
  };
  std::vector<Row> rows_;
};

// A new folder under $TMPDIR (else /tmp) whose name starts with `prefix`.
inline std::filesystem::path makeTempDir(const char* prefix) {
  const char* dir = std::getenv("TMPDIR");
  std::string pattern = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/" + prefix + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::exit(1);
  }
  return pattern;
}

}  // namespace bench
