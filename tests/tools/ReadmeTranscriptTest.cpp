// The README's shell transcripts, run against the tool. Each line "$ quillmark …" of a sh block is
// run in a folder that holds a copy of the bundled examples (the commands of one README share that
// folder, in order), and what it prints, standard output and standard error together as a terminal
// shows them, must be the lines under it. A line "…" stands for any number of lines, and a summary's
// time and speed may be anything; a last line "(exit N)" is the exit code the command must give. The README is the one place these outputs are written down: when
// the tool's messages change, its transcripts are what changes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "TempDir.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSource = fs::path(QUILLMARK_TEST_DATA) / ".." / "..";
constexpr std::string_view kPrompt = "$ quillmark ";
constexpr std::string_view kAnyLines = "…";

struct Transcript {
  int line;  // of the command in the README
  std::string arguments;
  std::vector<std::string> expected;
  int exitCode = -1;  // -1: not shown
};

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every command of the sh blocks with the lines printed under it.
std::vector<Transcript> transcriptsOf(const std::string& readme) {
  std::vector<Transcript> transcripts;
  bool inBlock = false;
  bool inShell = false;
  bool afterCommand = false;  // a command of this block came before
  int number = 0;
  for (const std::string& line : linesOf(readme)) {
    ++number;
    if (line.starts_with("```")) {
      inBlock = !inBlock;
      inShell = inBlock && line == "```sh";
      afterCommand = false;
      continue;
    }
    if (!inShell) continue;
    if (line.starts_with(kPrompt)) {
      transcripts.push_back({number, line.substr(kPrompt.size()), {}});
      afterCommand = true;
    } else if (afterCommand) {
      transcripts.back().expected.push_back(line);
    }
  }
  static const std::regex kExit(R"(\(exit ([0-9]+)\))");
  for (Transcript& transcript : transcripts) {
    std::smatch match;
    if (!transcript.expected.empty() && std::regex_match(transcript.expected.back(), match, kExit)) {
      transcript.exitCode = std::stoi(match[1]);
      transcript.expected.pop_back();
    }
  }
  return transcripts;
}

// What varies from run to run, as one word: the time and the speed of a summary.
std::string steady(const std::string& line) {
  static const std::regex kTime(R"(\b[0-9]+\.[0-9]+ s\b)");
  static const std::regex kSpeed(R"(\b[0-9]+ files/s\b)");
  return std::regex_replace(std::regex_replace(line, kTime, "<time> s"), kSpeed, "<speed> files/s");
}

// Whether the printed lines are the expected ones, a "…" standing for any number of lines.
bool matches(const std::vector<std::string>& expected, const std::vector<std::string>& printed) {
  // reach[j]: the first i expected lines can match the first j printed ones.
  std::vector<bool> reach(printed.size() + 1, false);
  reach[0] = true;
  for (const std::string& want : expected) {
    std::vector<bool> next(printed.size() + 1, false);
    for (std::size_t j = 0; j <= printed.size(); ++j) {
      if (want == kAnyLines) {
        next[j] = reach[j] || (j > 0 && next[j - 1]);
      } else if (j > 0) {
        next[j] = reach[j - 1] && steady(want) == steady(printed[j - 1]);
      }
    }
    reach = std::move(next);
  }
  return reach[printed.size()];
}

std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text.append(line).append("\n");
  return text;
}

TEST(ReadmeTranscriptTest, EveryTranscriptIsWhatTheToolPrints) {
  const std::vector<Transcript> transcripts = transcriptsOf(readFile(kSource / "README.md"));
  ASSERT_FALSE(transcripts.empty()) << "the README shows no transcript";
  EXPECT_TRUE(std::any_of(transcripts.begin(), transcripts.end(), [](const Transcript& t) { return t.exitCode >= 0; }))
      << "no transcript shows its exit code";
  TempDir folder;
  fs::copy(kSource / "examples", folder.path() / "examples", fs::copy_options::recursive);
  for (const Transcript& transcript : transcripts) {
    SCOPED_TRACE("README.md:" + std::to_string(transcript.line) + ": quillmark " + transcript.arguments);
    const fs::path printed = folder.path() / ".printed";
    const std::string command = "cd '" + folder.path().string() + "' && '" + QUILLMARK_TOOL + "' " +
                                transcript.arguments + " >'" + printed.string() + "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    if (transcript.exitCode >= 0) {
      EXPECT_EQ(WEXITSTATUS(status), transcript.exitCode);
    }
    const std::vector<std::string> lines = linesOf(readFile(printed));
    EXPECT_TRUE(matches(transcript.expected, lines))
        << "the README shows:\n" << joined(transcript.expected) << "the tool printed:\n" << joined(lines);
  }
}

// The matching itself, on lines that need no tool.
TEST(ReadmeTranscriptTest, AnEllipsisStandsForAnyLinesAndTimesMayDiffer) {
  struct Case {
    std::vector<std::string> expected;
    std::vector<std::string> printed;
    bool match;
  };
  const Case cases[] = {
      {{"a", "…", "z"}, {"a", "z"}, true},
      {{"a", "…", "z"}, {"a", "b", "c", "z"}, true},
      {{"a", "…", "z"}, {"a", "b"}, false},
      {{"a", "b"}, {"a", "b", "c"}, false},
      {{"…"}, {}, true},
      {{"done, 0.01 s, 520 files/s"}, {"done, 12.50 s, 3 files/s"}, true},
      {{"done, 0.01 s, 520 files/s"}, {"done, 12.50 s, 3 files/s, more"}, false},
      {{"4 files, 137 rows"}, {"4 files, 130 rows"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(joined(c.expected));
    EXPECT_EQ(matches(c.expected, c.printed), c.match);
  }
}

}  // namespace
