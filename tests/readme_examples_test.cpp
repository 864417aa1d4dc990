// Runs every example of README.md and README.ja.md on the set that make_test_set makes, and
// compares what the programs print with what the README shows.
//
// An example in a README is a line "<!-- example: NAME -->", a ```sh block whose "$ " lines are
// the commands, a line that says whether a terminal or a pipe shows what follows, then a ```text
// block with their output. tests/readme_examples.txt says what else each NAME needs: see the head
// of that file.

#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <set>
#include <sstream>

#include "test_support.h"

namespace {

using namespace d88test;

struct Example {
  std::string readme;
  std::string name;
  std::string commands;  // one shell line each
  // Both streams on a pseudo-terminal, or both in one pipe, as the README says.
  bool terminal = false;
  std::string output;
};

// The lines by which a README says where its example's output goes: true for a terminal.
const std::map<std::string, bool> kWhereShown = {
    {"At a terminal:", true},
    {"In a pipe, both streams together:", false},
    {"端末では:", true},
    {"パイプでは (両方のストリームを合わせて):", false}};

struct HowToRun {
  std::string name;
  std::string setArguments;  // empty when the example makes its own set
  std::string environment;
  std::string match;  // whole, tail or part
  int status = 0;
};

std::string trim(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  const std::size_t last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The examples of one README; a malformed one fails the test that reads it.
std::vector<Example> examplesOf(const std::string& readme) {
  const std::vector<std::string> lines =
      linesOf(asText(readFile(std::string(TAVIK_SOURCE_DIR) + "/" + readme)));
  const std::string marker = "<!-- example: ";
  std::vector<Example> examples;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].rfind(marker, 0) != 0) continue;
    Example example;
    example.readme = readme;
    example.name = trim(lines[i].substr(marker.size(), lines[i].find("-->") - marker.size()));
    std::size_t at = i + 1;
    auto block = [&](const std::string& fence, bool commands) {
      while (at < lines.size() && trim(lines[at]).empty()) ++at;
      EXPECT_TRUE(at < lines.size() && lines[at] == fence)
          << readme << ": example " << example.name << " lacks its " << fence << " block";
      std::string text;
      for (++at; at < lines.size() && lines[at] != "```"; ++at) {
        if (!commands) {
          text += lines[at] + "\n";
        } else if (lines[at].rfind("$ ", 0) == 0) {
          text += lines[at].substr(2) + "\n";
        }
      }
      ++at;
      return text;
    };
    example.commands = block("```sh", true);
    while (at < lines.size() && trim(lines[at]).empty()) ++at;
    const auto where = at < lines.size() ? kWhereShown.find(lines[at]) : kWhereShown.end();
    EXPECT_NE(where, kWhereShown.end())
        << readme << ": example " << example.name << " does not say a terminal or a pipe";
    if (where != kWhereShown.end()) {
      example.terminal = where->second;
      ++at;
    }
    example.output = block("```text", false);
    examples.push_back(example);
  }
  return examples;
}

std::map<std::string, HowToRun> howToRunEach() {
  std::map<std::string, HowToRun> list;
  for (const std::string& line :
       linesOf(asText(readFile(std::string(TAVIK_SOURCE_DIR) + "/tests/readme_examples.txt")))) {
    if (trim(line).empty() || line[0] == '#') continue;
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '|');) fields.push_back(trim(field));
    EXPECT_EQ(fields.size(), 5u) << "tests/readme_examples.txt: " << line;
    if (fields.size() != 5) continue;
    HowToRun how;
    how.name = fields[0];
    how.setArguments = fields[1] == "-" ? "" : fields[1];
    how.environment = fields[2];
    how.match = fields[3];
    how.status = std::atoi(fields[4].c_str());
    EXPECT_TRUE(how.match == "whole" || how.match == "tail" || how.match == "part") << line;
    list[how.name] = how;
  }
  return list;
}

std::string folderOf(const char* path) {
  return fs::path(path).parent_path().string();
}

// Runs the commands in one shell in the folder, with only PATH (the build's programs first, as
// the README tells its reader to put them), HOME, TMPDIR and the example's environment set. At a
// terminal both streams go to a pseudo-terminal; otherwise both go to one pipe. A run that
// outlives its deadline is killed.
RunResult runExample(const HowToRun& how, const std::string& folder, const std::string& commands,
                     bool terminal) {
  // TAVIK_EXAMPLE_PROGRAMS names another folder whose tavik and tavik-info to run instead.
  const char* programs = std::getenv("TAVIK_EXAMPLE_PROGRAMS");
  std::vector<std::string> environment = {
      "PATH=" + (programs != nullptr ? std::string(programs) + ":" : std::string()) +
          folderOf(TAVIK_PATH) + ":" + folderOf(TAVIK_INFO_PATH) + ":" +
          folderOf(TAVIK_MAKE_TEST_SET_PATH) + ":/usr/bin:/bin",
      "HOME=" + folder, "TMPDIR=" + fs::temp_directory_path().string()};
  std::istringstream assignments(how.environment);
  for (std::string assignment; assignments >> assignment;) environment.push_back(assignment);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(&entry[0]);
  envp.push_back(nullptr);
  std::string script = commands;
  std::vector<char*> argv = {const_cast<char*>("sh"), const_cast<char*>("-c"), &script[0], nullptr};

  int fds[2] = {-1, -1};
  int master = -1;
  pid_t pid;
  if (terminal) {
    pid = forkpty(&master, nullptr, nullptr, nullptr);
  } else {
    if (pipe(fds) != 0) return {};
    pid = fork();
    master = fds[0];
  }
  if (pid < 0) return {};
  if (pid == 0) {
    if (!terminal) {
      dup2(fds[1], STDOUT_FILENO);
      dup2(fds[1], STDERR_FILENO);
      close(fds[0]);
      close(fds[1]);
    }
    if (chdir(folder.c_str()) != 0) _exit(120);
    execve("/bin/sh", argv.data(), envp.data());
    _exit(121);
  }
  if (!terminal) close(fds[1]);
  RunResult result;
  bool stopped = false;
  result.status = readUntilExit(master, pid, &result.out, &stopped);
  if (stopped) result.err = "stopped: it wrote without end or ran past 30 s";
  result.out = withLineFeeds(result.out);
  return result;
}

const char* const kReadmes[] = {"README.md", "README.ja.md"};

TEST(ReadmeExamples, EveryExampleIsListedAndEveryListedOneIsThere) {
  const std::map<std::string, HowToRun> list = howToRunEach();
  std::set<std::string> found;
  for (const char* readme : kReadmes) {
    for (const Example& example : examplesOf(readme)) {
      EXPECT_EQ(list.count(example.name), 1u)
          << readme << ": example " << example.name << " is not in tests/readme_examples.txt";
      EXPECT_FALSE(example.commands.empty()) << readme << ": example " << example.name;
      found.insert(example.name);
    }
  }
  for (const auto& [name, how] : list) {
    EXPECT_EQ(found.count(name), 1u) << "no README holds the example " << name;
  }
}

TEST(ReadmeExamples, EachPrintsWhatTheReadmeShows) {
  const std::map<std::string, HowToRun> list = howToRunEach();
  for (const char* readme : kReadmes) {
    for (const Example& example : examplesOf(readme)) {
      SCOPED_TRACE(std::string(readme) + ": example " + example.name);
      const auto how = list.find(example.name);
      if (how == list.end()) continue;
      TempDir folder;
      if (!how->second.setArguments.empty()) {
        const std::string makeSet =
            shellQuote(TAVIK_MAKE_TEST_SET_PATH) + " " + how->second.setArguments + " >/dev/null";
        ASSERT_EQ(
            std::system(("cd " + shellQuote(folder.path().string()) + " && " + makeSet).c_str()),
            0);
      }
      const RunResult run =
          runExample(how->second, folder.path().string(), example.commands, example.terminal);
      bool shown = false;
      if (how->second.match == "whole") {
        shown = run.out == example.output;
      } else if (how->second.match == "tail") {
        shown = run.out.size() >= example.output.size() &&
                run.out.compare(run.out.size() - example.output.size(), example.output.size(),
                                example.output) == 0;
      } else {
        shown = run.out.find(example.output) != std::string::npos;
      }
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, how->second.status) << run.out;
      EXPECT_TRUE(shown) << "the README shows (" << how->second.match << "):\n"
                         << example.output << "the programs printed:\n"
                         << run.out;
    }
  }
}

}  // namespace
