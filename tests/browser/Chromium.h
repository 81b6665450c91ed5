#pragma once
// A headless Chromium driven over the DevTools protocol on a pipe (fds 3 and 4 of the browser):
// load a page, run a script in it, take a screenshot and collect what the page reported as an
// error. One browser per object, with a fresh profile that is removed at the end.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

class Chromium {
 public:
  // The browser to run: $QUILLMARK_CHROMIUM, else "chromium" or "chromium-browser" on the PATH;
  // none when there is none.
  static std::optional<std::filesystem::path> find();

  // Starts the browser with a window of the given size; throws std::runtime_error when it cannot.
  Chromium(const std::filesystem::path& browser, int width, int height);
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;
  ~Chromium();

  // Loads the page and waits for its load event; the time that took.
  std::chrono::milliseconds load(const std::string& url);
  // The value of a script's result (a promise is awaited); throws when the script throws.
  nlohmann::json evaluate(const std::string& expression);
  // A PNG of the window.
  std::string screenshot();
  void resize(int width, int height);
  // Console errors, uncaught exceptions and failed loads, in the order the page reported them.
  const std::vector<std::string>& errors() const { return errors_; }

 private:
  nlohmann::json call(const std::string& method, nlohmann::json params = nlohmann::json::object(),
                      bool inSession = true);
  // Reads one message, waiting at most until the deadline; throws on a timeout or a closed pipe.
  nlohmann::json receive(std::chrono::steady_clock::time_point deadline);
  void handleEvent(const nlohmann::json& message);

  std::filesystem::path profile_;
  pid_t pid_ = -1;
  int toBrowser_ = -1;
  int fromBrowser_ = -1;
  std::string buffer_;
  int nextId_ = 1;
  std::string session_;
  bool loaded_ = false;
  std::vector<std::string> errors_;
};

// The pixels of a PNG, RGBA, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;

  // Throws std::runtime_error for anything that is not a PNG.
  static Picture fromPng(const std::string& png);
  // True when a pixel within `radius` of (x, y) is clearly darker than the white page.
  bool inkNear(double x, double y, int radius = 3) const;
  // True when no pixel of the rectangle (pixel rows and columns, ends included) is inked.
  bool blank(int left, int top, int right, int bottom) const;
  const unsigned char* at(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
};
