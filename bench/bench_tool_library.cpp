// Converting a whole library of small symbols with the command-line tool at 1, 2, 4 and all cores:
// wall time of the whole process, files per second and the speed-up against one job in this run.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using bench::Random;

struct Options {
  int files = 10000;
  int repeat = 3;
};

Options parse(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--files=", 8) == 0) {
      options.files = std::atoi(argv[i] + 8);
    } else if (std::strncmp(argv[i], "--repeat=", 9) == 0) {
      options.repeat = std::max(1, std::atoi(argv[i] + 9));
    } else {
      std::fprintf(stderr,
                   "usage: bench_tool_library [--files=N] [--repeat=N]\n"
                   "  --files   number of small symbol files (10000)\n"
                   "  --repeat  runs per figure, the best counts (3)\n");
      std::exit(2);
    }
  }
  return options;
}

// A small symbol of about 30 rows: a box, pins with their numbers, a few properties and a text.
std::string smallSymbol(Random& random) {
  const int width = 100 * random.between(2, 6);
  const int pins = random.between(2, 8);
  const int height = 100 * (pins + 1);
  std::string css = "P \"QVX_LMAN_SYM_OUTLINE\" \"0,0," + std::to_string(width) + "," +
                    std::to_string(height) + "\" 0 0 0.00 0.00 22 0 0 0 0 0 0 0 0\n";
  const std::string w = std::to_string(width), h = std::to_string(height);
  css += "L 0 0 " + w + " 0 -1 4\nL " + w + " 0 " + w + " " + h + " -1 4\nL " + w + " " + h + " 0 " + h +
         " -1 4\nL 0 " + h + " 0 0 -1 4\n";
  for (int i = 0; i < pins; ++i) {
    const std::string y = std::to_string(100 * (i + 1));
    css += "C 0 " + y + " \"P" + std::to_string(i) + "\" 10 " + y + " 0 1 47 0 L\n";
    css += "X \"PIN_NUMBER\" \"" + std::to_string(i + 1) + "\" 2 " + y + " 0 0 47 0 0 0 0 0 1 0 4\n";
  }
  css += "P \"REFDES\" \"U?\" 20 25 0.00 0.00 47 0 0 1 0 0 1 0 4\n";
  css += "P \"PART_NAME\" \"74HC" + std::to_string(random.between(0, 999)) +
         "\" 20 45 0.00 0.00 47 0 0 1 0 0 1 0 4\n";
  css += "T 10 5 0 0 47 0 0 0 0 6 4\nlogic\n";
  return css;
}

// Runs the tool to the end; its exit code.
int runTool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>(QUILLMARK_TOOL)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = 0;
  if (posix_spawn(&child, QUILLMARK_TOOL, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// What the file system alone allows: each file's bytes written under a temporary name beside its
// output and renamed, by `jobs` threads, with one syncfs at the end; no reading, no converting.
double bareWrites(const std::vector<std::string>& texts, const fs::path& out, int jobs) {
  std::atomic<std::size_t> next{0};
  return bench::secondsOf([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < jobs; ++t) {
      threads.emplace_back([&] {
        for (std::size_t i; (i = next++) < texts.size();) {
          char name[64];
          std::snprintf(name, sizeof name, "d%03zu", i / 100);
          const fs::path folder = out / name;
          std::string temporary = (folder / ".bench.XXXXXX").string();
          const int fd = mkstemp(temporary.data());
          if (fd < 0) continue;
          [[maybe_unused]] ssize_t wrote = ::write(fd, texts[i].data(), texts[i].size());
          ::close(fd);
          std::snprintf(name, sizeof name, "s%05zu.css", i);
          std::rename(temporary.c_str(), (folder / name).c_str());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
      syncfs(fd);
      ::close(fd);
    }
  });
}

int cores() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = parse(argc, argv);
  const fs::path dir = bench::makeTempDir("quillmark-bench-tool");
  const fs::path lib = dir / "lib";
  Random random;
  long long bytes = 0;
  std::vector<std::string> texts;
  // A hundred files per folder, as libraries are kept.
  for (int i = 0; i < options.files; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "d%03d/s%05d.css", i / 100, i);
    const fs::path path = lib / name;
    fs::create_directories(path.parent_path());
    const std::string css = smallSymbol(random);
    std::ofstream(path, std::ios::binary) << css;
    bytes += static_cast<long long>(css.size());
    texts.push_back(css);
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("Library: %d small symbol files in %d folders, %.1f MiB; %d cores; load average %.1f\n",
              options.files, (options.files + 99) / 100, bench::mib(static_cast<double>(bytes)), cores(),
              load[0]);
  std::printf(
      "convert --to css -q -j N -o OUT LIB, whole process, best of %d (outputs removed before each run):\n",
      options.repeat);
  std::printf("%8s %10s %12s %10s %12s %14s %16s\n", "jobs", "seconds", "files/s", "speed-up", "per core",
              "bare files/s", "check speed-up");

  std::vector<int> jobs{1, 2, 4};
  if (cores() > 4) jobs.push_back(cores());
  double one = 0;
  double checkOne = 0;
  for (int j : jobs) {
    const fs::path out = dir / ("out-" + std::to_string(j));
    int exitCode = 0;
    double best = 1e300;
    for (int run = 0; run < options.repeat; ++run) {
      fs::remove_all(out);
      best = std::min(best, bench::secondsOf([&] {
                        exitCode = runTool({"convert", "--to", "css", "-q", "-j", std::to_string(j), "-o",
                                            out.string(), lib.string()});
                      }));
    }
    if (j == 1) one = best;
    const double speedUp = one / best;
    double bare = 1e300;
    for (int run = 0; run < options.repeat; ++run) {
      fs::remove_all(out);
      for (int folder = 0; folder < (options.files + 99) / 100; ++folder) {
        char name[16];
        std::snprintf(name, sizeof name, "d%03d", folder);
        fs::create_directories(out / name);
      }
      bare = std::min(bare, bareWrites(texts, out, j));
    }
    // Reading and checking alone, which writes nothing.
    const double check = bench::bestOf(options.repeat, [&] {
      runTool({"check", "-q", "-j", std::to_string(j), lib.string()});
    });
    if (j == 1) checkOne = check;
    std::printf("%8d %10.3f %12.0f %9.2fx %11.2f %14.0f %15.2fx%s\n", j, best, options.files / best, speedUp,
                speedUp / j, options.files / bare, checkOne / check,
                exitCode == 0 ? "" : "  (the tool failed)");
  }
  std::printf(
      "bare files/s: the same outputs written and renamed by as many threads with no reading or\n"
      "converting, one syncfs at the end: what the file system allows. check speed-up: check -q -j N on\n"
      "the same library against check -j 1, reading only.\n");
  getloadavg(load, 3);
  std::printf("load average after: %.1f (other work on the machine makes the figures noisy)\n", load[0]);
  fs::remove_all(dir);
  return 0;
}
