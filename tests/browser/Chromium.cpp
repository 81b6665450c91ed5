/*
 * Runs a browser as a child process and talks to it in JSON messages, each ended by a zero byte,
 * over one pipe in each direction. A command goes out through call(), which reads until the reply
 * with its own id comes and passes the events it meets to handleEvent(); load() reads on until
 * such an event has set loaded_. Page errors therefore reach errors_ only while a call or a load
 * is reading. The constructor has to open the session before any page command, since those carry
 * its id. Picture turns the screenshot's bytes into pixels that can be tested for ink.
 */
#include "Chromium.h"

#include <fcntl.h>
#include <png.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Bounds the wait for one reply. load() waits for a reply and then for the load event, so it can
// wait twice this long.
constexpr auto kCallTimeout = std::chrono::seconds(60);

// Gathers six bits per character and emits a byte once eight are there. "TWFu" starts with 19 and
// 22, twelve bits worth 1238; shifted right by 4 that is 77, 'M', and the four bits left over
// begin the next byte.
std::string base64Decoded(const std::string& text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (char c : text) {
    int v = value(c);
    // Skips the '=' padding and line breaks. "TQ==" gives one byte, and its four spare bits are
    // dropped.
    if (v < 0) continue;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xff);
    }
  }
  return out;
}

std::optional<fs::path> onPath(const char* name) {
  const char* path = std::getenv("PATH");
  std::string folders = path != nullptr ? path : "/usr/bin:/bin";
  // With <= a trailing colon still yields a last, empty entry, and from = end + 1 then ends the
  // loop.
  for (std::size_t from = 0; from <= folders.size();) {
    std::size_t end = std::min(folders.find(':', from), folders.size());
    fs::path candidate = fs::path(folders.substr(from, end - from)) / name;
    // An empty entry leaves a bare name without a folder, which access() would look up in the
    // current directory; the parent_path() test passes over it.
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = end + 1;
  }
  return std::nullopt;
}

fs::path freshProfile() {
  std::random_device seed;
  for (;;) {
    fs::path folder = fs::temp_directory_path() / ("quillmark-chromium-" + std::to_string(seed()));
    // False means that the folder already exists, so another number is tried; a real failure, such
    // as a read-only disk, throws instead of looping.
    if (fs::create_directory(folder)) return folder;
  }
}

}  // namespace

std::optional<fs::path> Chromium::find() {
  // An empty variable counts as unset.
  if (const char* chosen = std::getenv("QUILLMARK_CHROMIUM"); chosen != nullptr && *chosen != '\0') {
    if (::access(chosen, X_OK) == 0) return fs::path(chosen);
    // A chosen browser that is not found gives none; the default names are not tried in its place.
    return onPath(chosen);
  }
  for (const char* name : {"chromium", "chromium-browser"}) {
    if (auto found = onPath(name)) return found;
  }
  return std::nullopt;
}

Chromium::Chromium(const fs::path& browser, int width, int height) : profile_(freshProfile()) {
  int toBrowser[2];
  int fromBrowser[2];
  // Close-on-exec keeps these descriptors out of the browser. It inherits only the copies that
  // dup2() makes at 3 and 4, since dup2() clears the flag.
  if (pipe2(toBrowser, O_CLOEXEC) != 0 || pipe2(fromBrowser, O_CLOEXEC) != 0) {
    throw std::runtime_error("no pipe: " + std::string(std::strerror(errno)));
  }
  std::vector<std::string> arguments = {browser.string(),
                                        "--headless",
                                        "--disable-gpu",
                                        "--disable-quic",
                                        "--no-first-run",
                                        "--no-default-browser-check",
                                        "--disable-background-networking",
                                        "--disable-component-update",
                                        "--disable-sync",
                                        "--disable-extensions",
                                        "--disable-dev-shm-usage",
                                        "--hide-scrollbars",
                                        "--mute-audio",
                                        "--force-device-scale-factor=1",
                                        "--remote-debugging-pipe",
                                        "--user-data-dir=" + profile_.string(),
                                        "--window-size=" + std::to_string(width) + "," + std::to_string(height)};
  // The sandbox cannot start as root; users are not root.
  if (::geteuid() == 0) arguments.push_back("--no-sandbox");
  arguments.push_back("about:blank");
  std::vector<char*> argv;
  // The pointers lead into the strings of `arguments`, which must not change from here on. All
  // this is built before the fork, so that the child has only system calls to make.
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const std::string log = (profile_ / "browser.log").string();

  pid_ = ::fork();
  if (pid_ == 0) {
    // Away from 3 and 4 first, so that neither end is overwritten by the other.
    int in = ::fcntl(toBrowser[0], F_DUPFD_CLOEXEC, 10);
    int out = ::fcntl(fromBrowser[1], F_DUPFD_CLOEXEC, 10);
    int logFd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // _exit() rather than exit(), so that the child neither flushes the parent's stdio buffers nor
    // runs its exit handlers.
    if (in < 0 || out < 0 || ::dup2(in, 3) < 0 || ::dup2(out, 4) < 0) ::_exit(127);
    // Without a log file the browser still starts, with its output going where the parent's goes.
    if (logFd >= 0) {
      ::dup2(logFd, 1);
      ::dup2(logFd, 2);
    }
    ::setpgid(0, 0);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(toBrowser[0]);
  ::close(fromBrowser[1]);
  // The child's ends are closed in the parent by now. Otherwise the parent itself would hold a
  // write end of fromBrowser, and receive() would never see the end of file when the browser
  // exits.
  toBrowser_ = toBrowser[1];
  fromBrowser_ = fromBrowser[0];
  if (pid_ < 0) throw std::runtime_error("cannot start " + browser.string());

  // These two calls go to the browser itself, as there is no session yet. "flatten" puts the
  // page's messages on the same pipe, told apart by a sessionId.
  json target = call("Target.createTarget", {{"url", "about:blank"}}, false);
  json attached = call("Target.attachToTarget", {{"targetId", target["targetId"]}, {"flatten", true}}, false);
  session_ = attached["sessionId"].get<std::string>();
  // handleEvent() depends on these: the browser sends a domain's events only once the domain is
  // enabled.
  for (const char* domain : {"Page.enable", "Runtime.enable", "Log.enable"}) call(domain);
  resize(width, height);
}

Chromium::~Chromium() {
  if (pid_ > 0) {
    try {
      call("Browser.close", json::object(), false);
    } catch (const std::exception&) {
      // It is stopped below in any case.
    }
    // Allows 100 waits of 50 ms, about five seconds, for a clean exit. Setting pid_ to -1 records
    // that the process has been reaped, so the kill below cannot hit a reused id.
    for (int i = 0; i < 100; ++i) {
      if (::waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (pid_ > 0) {
      ::kill(-pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  if (toBrowser_ >= 0) ::close(toBrowser_);
  if (fromBrowser_ >= 0) ::close(fromBrowser_);
  std::error_code ignored;
  // Comes after the browser has ended, which would otherwise still write to its profile. The
  // error_code form is used because a destructor must not throw.
  fs::remove_all(profile_, ignored);
}

void Chromium::resize(int width, int height) {
  call("Emulation.setDeviceMetricsOverride",
       {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", false}});
}

json Chromium::call(const std::string& method, json params, bool inSession) {
  const int id = nextId_++;
  json message = {{"id", id}, {"method", method}, {"params", std::move(params)}};
  if (inSession) message["sessionId"] = session_;
  std::string text = message.dump();
  text.push_back('\0');
  // A pipe may take only part of a long message; `done` marks where the next write goes on.
  for (std::size_t done = 0; done < text.size();) {
    ssize_t wrote = ::write(toBrowser_, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) throw std::runtime_error("the browser stopped listening");
    done += static_cast<std::size_t>(wrote);
  }
  const auto deadline = Clock::now() + kCallTimeout;
  for (;;) {
    json reply = receive(deadline);
    // Only replies carry an id; a message without one is an event.
    if (!reply.contains("id")) {
      handleEvent(reply);
      continue;
    }
    // A reply to an earlier call that gave up at its deadline may still arrive, and is dropped
    // here.
    if (reply["id"] != id) continue;
    if (reply.contains("error")) throw std::runtime_error(method + ": " + reply["error"].dump());
    return reply["result"];
  }
}

json Chromium::receive(Clock::time_point deadline) {
  for (;;) {
    // One read may bring several messages or part of one. The first complete message is taken and
    // the rest stays in buffer_ for the next call. As this comes before the deadline check, a
    // message already received is returned even when time is up.
    if (std::size_t end = buffer_.find('\0'); end != std::string::npos) {
      json message = json::parse(buffer_.substr(0, end));
      buffer_.erase(0, end + 1);
      return message;
    }
    // Worked out afresh in each round, so interrupted or partial reads do not extend the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) throw std::runtime_error("the browser did not answer in time");
    pollfd wait{fromBrowser_, POLLIN, 0};
    int ready = ::poll(&wait, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) continue;
    char chunk[65536];
    ssize_t got = ::read(fromBrowser_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) throw std::runtime_error("the browser closed its pipe");
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

void Chromium::handleEvent(const json& message) {
  const std::string method = message.value("method", "");
  // The two branches have different value categories, so this makes a temporary, a copy of the
  // parameters, which the reference keeps alive to the end of the function.
  const json& params = message.contains("params") ? message["params"] : json::object();
  if (method == "Page.loadEventFired") {
    loaded_ = true;
  } else if (method == "Runtime.exceptionThrown") {
    errors_.push_back("exception: " + params["exceptionDetails"].dump());
  } else if (method == "Runtime.consoleAPICalled") {
    const std::string type = params.value("type", "");
    if (type == "error" || type == "assert") errors_.push_back("console." + type + ": " + params["args"].dump());
  } else if (method == "Log.entryAdded") {
    const json& entry = params["entry"];
    if (entry.value("level", "") == "error") errors_.push_back("log: " + entry.value("text", "") + " " + entry.value("url", ""));
  }
}

std::chrono::milliseconds Chromium::load(const std::string& url) {
  // Cleared before navigating, because the load event can arrive while call() still waits for its
  // reply. Clearing it afterwards would lose that event and wait until the timeout.
  loaded_ = false;
  const auto start = Clock::now();
  json result = call("Page.navigate", {{"url", url}});
  // A failed navigation, such as an unknown host, comes as an ordinary reply with errorText, so
  // call() does not throw for it.
  if (result.contains("errorText")) throw std::runtime_error("cannot load " + url + ": " + result["errorText"].dump());
  const auto deadline = Clock::now() + kCallTimeout;
  while (!loaded_) {
    json message = receive(deadline);
    if (!message.contains("id")) handleEvent(message);
  }
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

json Chromium::evaluate(const std::string& expression) {
  json result = call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}});
  if (result.contains("exceptionDetails")) throw std::runtime_error("script failed: " + result["exceptionDetails"].dump());
  // A script that yields undefined has no "value" in its result; that becomes a JSON null.
  return result["result"].value("value", json());
}

std::string Chromium::screenshot() {
  // Two frames, so that what the last script changed is on the screen.
  evaluate("new Promise(done => requestAnimationFrame(() => requestAnimationFrame(done)))");
  json result = call("Page.captureScreenshot", {{"format", "png"}});
  return base64Decoded(result["data"].get<std::string>());
}

Picture Picture::fromPng(const std::string& png) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) throw std::runtime_error("not a PNG");
  // Set between the two read steps: PNG_IMAGE_SIZE and the conversion both follow it. At four
  // bytes a pixel, a 2 by 3 image takes 24 bytes.
  image.format = PNG_FORMAT_RGBA;
  Picture picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 packs the rows without gaps, as at() expects.
  if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    throw std::runtime_error("a broken PNG");
  }
  return picture;
}

namespace {
// Inked means an average below 200 over red, green and blue: white sums to 765 and is not, pure
// red to 255 and is. Alpha is not looked at.
bool inked(const unsigned char* pixel) {
  return pixel[0] + pixel[1] + pixel[2] < 3 * 200;
}
}  // namespace

// Searches a square, not a circle, around the nearest pixel. For x = 10.6 and radius 3 the columns
// are 8 to 14.
bool Picture::inkNear(double x, double y, int radius) const {
  const int cx = static_cast<int>(x + 0.5);
  const int cy = static_cast<int>(y + 0.5);
  // Clipped to the picture because at() checks no range. A point far outside leaves nothing to
  // search and gives false.
  for (int py = std::max(0, cy - radius); py <= std::min(height - 1, cy + radius); ++py) {
    for (int px = std::max(0, cx - radius); px <= std::min(width - 1, cx + radius); ++px) {
      if (inked(at(px, py))) return true;
    }
  }
  return false;
}

// Clipped in the same way, so a rectangle wholly outside the picture, or with its ends reversed,
// counts as blank.
bool Picture::blank(int left, int top, int right, int bottom) const {
  for (int py = std::max(0, top); py <= std::min(height - 1, bottom); ++py) {
    for (int px = std::max(0, left); px <= std::min(width - 1, right); ++px) {
      if (inked(at(px, py))) return false;
    }
  }
  return true;
}
