// A library whose files are swapped for links to a file outside while the tool reads it: whatever
// the moment of the swap, nothing of the outside file may reach an output, a listing or a report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "LibraryFiles.h"
#include "TempDir.h"
#include "ToolRun.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr char kSecret[] = "OUTSIDE-4a7f19";
constexpr char kSecretImage[] = "BMOUTSIDE-IMAGE-4a7f19";

std::string base64(const std::string& bytes) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i + 2 < bytes.size(); i += 3) {
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(v >> shift) & 63];
  }
  return out;
}

// Keeps replacing each of `names` by a link to `outside` and back by the regular file, each by one
// rename, so that the name always exists.
class Swapper {
 public:
  Swapper(std::vector<fs::path> names, fs::path outside, std::string regular)
      : names_(std::move(names)), outside_(std::move(outside)), regular_(std::move(regular)) {
    thread_ = std::thread([this] { run(); });
  }
  ~Swapper() {
    stop_ = true;
    thread_.join();
  }
  std::size_t swaps() const { return swaps_; }

 private:
  void run() {
    std::error_code ignored;
    while (!stop_) {
      for (const fs::path& name : names_) {
        // Hidden, so that the walk passes them over.
        const fs::path link = name.parent_path() / std::string(".").append(name.filename().string()).append(".link");
        const fs::path file = name.parent_path() / std::string(".").append(name.filename().string()).append(".file");
        fs::remove(link, ignored);
        fs::create_symlink(outside_, link, ignored);
        fs::rename(link, name, ignored);
        {
          std::FILE* out = std::fopen(file.c_str(), "wb");
          if (out != nullptr) {
            std::fwrite(regular_.data(), 1, regular_.size(), out);
            std::fclose(out);
          }
        }
        fs::rename(file, name, ignored);
        ++swaps_;
      }
    }
  }

  std::vector<fs::path> names_;
  fs::path outside_;
  std::string regular_;
  std::atomic<bool> stop_{false};
  std::atomic<std::size_t> swaps_{0};
  std::thread thread_;
};

struct Form {
  const char* name;
  bool images;  // the image is swapped rather than the symbol files
  // The command, given the library and a fresh output path.
  std::function<std::vector<std::string>(const fs::path& lib, const fs::path& out)> arguments;
  // Whether the run let anything of the outside file through.
  std::function<bool(const ToolRun& run, const fs::path& out)> leaked;
};

bool fileHolds(const fs::path& file, const std::string& text) {
  return readFile(file).find(text) != std::string::npos;
}

// Every output below a folder, searched for the text.
bool treeHolds(const fs::path& folder, const std::string& text) {
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(folder, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    if (it->is_regular_file() && fileHolds(it->path(), text)) return true;
  }
  return false;
}

TEST(ToolRaceTest, AFileSwappedForALinkOutsideWhileTheToolRunsIsNeverRead) {
  TempDir temp;
  const fs::path lib = temp.path() / "lib";
  fs::create_directories(lib / "images");
  const std::string symbol = lineAndPins(4);
  for (int i = 0; i < 50; ++i) temp.write(std::string("lib/s").append(std::to_string(i)).append(".css"), symbol);
  temp.write("lib/picture.css", "T 0 0 0 0 47 0 0 1 0 10 1\n$QVX_IMAGE|logo.bmp|20|20\n" + symbol);
  const std::string logo = "BMinside-logo-bytes";
  temp.write("lib/images/logo.bmp", logo);
  const fs::path secret =
      temp.write("secret.css", std::string("P \"SECRET\" \"") + kSecret + "\" 0 0 0 0 22 0 0 0 0 1 1 0 4\n");
  const fs::path secretImage = temp.write("secret.bmp", kSecretImage);

  const Form forms[] = {
      {"convert", false,
       [](const fs::path& l, const fs::path& o) {
         return std::vector<std::string>{"convert", "--to", "css", "-q", "-j", "8", "-o", o.string(), l.string()};
       },
       [](const ToolRun&, const fs::path& o) { return treeHolds(o, kSecret); }},
      {"dump", false, [](const fs::path& l, const fs::path&) { return std::vector<std::string>{"dump", "-j", "8", l.string()}; },
       [](const ToolRun& run, const fs::path&) { return run.out.find(kSecret) != std::string::npos; }},
      {"convert image", true,
       [](const fs::path& l, const fs::path& o) {
         return std::vector<std::string>{"convert", "--to", "css", "-q", "-o", o.string(), (l / "picture.css").string()};
       },
       [](const ToolRun&, const fs::path& o) { return treeHolds(o, "OUTSIDE-IMAGE"); }},
      {"render image", true,
       [](const fs::path& l, const fs::path& o) {
         return std::vector<std::string>{"render", "-o", o.string(), (l / "picture.css").string()};
       },
       [](const ToolRun&, const fs::path& o) { return treeHolds(o, "OUTSIDE-IMAGE"); }},
      {"report image", true,
       [](const fs::path& l, const fs::path& o) {
         return std::vector<std::string>{"report", "-o", (o / "r.html").string(), (l / "picture.css").string()};
       },
       [](const ToolRun&, const fs::path& o) {
         // A report embeds an image as base64.
         return fileHolds(o / "r.html", base64(kSecretImage).substr(0, 16));
       }},
  };
  std::vector<fs::path> swapped;
  for (int i = 0; i < 50; i += 5) swapped.push_back(lib / std::string("s").append(std::to_string(i)).append(".css"));

  // The kernel's lookup, then the lookup by hand of a kernel without openat2.
  for (const bool withoutOpenat2 : {false, true})
  for (const Form& form : forms) {
    const std::string name = std::string(form.name).append(withoutOpenat2 ? " (without openat2)" : "");
    SCOPED_TRACE(name);
    std::size_t runs = 0;
    std::size_t leaks = 0;
    std::size_t swaps = 0;
    {
      Swapper swapper(form.images ? std::vector<fs::path>{lib / "images" / "logo.bmp"} : swapped,
                      form.images ? secretImage : secret, form.images ? logo : symbol);
      const auto time = withoutOpenat2 ? std::chrono::seconds(1) : std::chrono::seconds(2);
      for (const Clock::time_point end = Clock::now() + time; Clock::now() < end; ++runs) {
        const fs::path out = temp.path() / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        const ToolRun run = runToolIn({"", "", "/dev/null", "", withoutOpenat2}, form.arguments(lib, out));
        EXPECT_THAT(run.exitCode, ::testing::AnyOf(0, 1, 2)) << run.err;
        if (form.leaked(run, out)) ++leaks;
      }
      swaps = swapper.swaps();
    }
    std::cout << "[ race ] " << name << ": the outside file came through in " << leaks << " of " << runs
              << " runs (" << swaps << " swaps)\n";
    EXPECT_GT(swaps, runs) << "the files were hardly swapped";
    EXPECT_EQ(leaks, 0u);
    // Put the library back as it was for the next form.
    temp.write("lib/images/logo.bmp", logo);
    for (const fs::path& name : swapped) temp.write(fs::relative(name, temp.path()).string(), symbol);
  }
}

}  // namespace
