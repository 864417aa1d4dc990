#include "shell_words.h"

#include "text.h"

namespace {

// True when a terminal could show the word as it stands and a shell could be given it back:
// valid UTF-8 without control characters.
bool isTypeable(const std::string& word) {
  return printableForMessage(word) == word;
}

}  // namespace

std::string posixShellWord(const std::string& word) {
  if (!word.empty() && word.find_first_not_of(
                           "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._/-+,:@"
                           "=%") == std::string::npos) {
    return word;
  }
  std::string quoted = "'";
  for (char ch : word) quoted += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
  return quoted + "'";
}

namespace {

// The characters cmd.exe acts on, escaped with ^ in every one of them, quotes included, so that
// its quote state stays off, each ^ is taken away, and %NAME% is never expanded.
constexpr char kCmdSpecial[] = "%!^&|<>()\"";

std::string cmdEscaped(const std::string& word, const std::string& argument) {
  if (word.find_first_of(kCmdSpecial) == std::string::npos) return argument;
  std::string escaped;
  for (char ch : argument) {
    if (std::string(kCmdSpecial).find(ch) != std::string::npos) escaped += '^';
    escaped += ch;
  }
  return escaped;
}

// The word as a user would type it back: shown escaped where it is not typeable.
std::string shownWord(const std::string& word) {
  return isTypeable(word) ? word : printableForMessage(word);
}

}  // namespace

std::string cmdCopyWord(const std::string& word) {
  // cmd.exe expands %NAME% even inside quotes: such a name is escaped throughout instead.
  if (word.find_first_of("%!") != std::string::npos) return cmdEscaped(word, "\"" + word + "\"");
  // No Windows name holds a quote, and inside quotes every other character is the name's own.
  if (word.empty() || word.find_first_of(" \t+,;=&|<>()^") != std::string::npos) {
    return "\"" + word + "\"";
  }
  return word;
}

std::string cmdWord(const std::string& word) {
  // Quotes, and backslashes before a quote doubled, as CommandLineToArgvW reads them back.
  std::string argument;
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) {
    argument = word;
  } else {
    argument = "\"";
    std::size_t backslashes = 0;
    for (char ch : word) {
      if (ch == '\\') {
        ++backslashes;
        continue;
      }
      argument.append(ch == '"' ? 2 * backslashes + 1 : backslashes, '\\');
      backslashes = 0;
      argument += ch;
    }
    argument.append(2 * backslashes, '\\');
    argument += '"';
  }
  return cmdEscaped(word, argument);
}

std::string shellCommand(const std::vector<std::string>& words) {
  std::string command;
  for (const std::string& word : words) {
    if (!command.empty()) command += ' ';
    const std::string shown = shownWord(word);
#ifdef _WIN32
    command += cmdWord(shown);
#else
    command += posixShellWord(shown);
#endif
  }
  return command;
}

std::string joinCommand(const std::vector<std::string>& pieces, const std::string& joined) {
#ifdef _WIN32
  std::string command = "copy /b ";
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    command += (k == 0 ? "" : "+") + cmdCopyWord(shownWord(pieces[k]));
  }
  return command + " " + cmdCopyWord(shownWord(joined));
#else
  return fileCommand("cat", pieces) + " > " + posixShellWord(shownWord(joined));
#endif
}

std::string fileCommand(const std::string& program, const std::vector<std::string>& files) {
  std::vector<std::string> words = {program};
  for (const std::string& file : files) {
    if (file.size() > 1 && file[0] == '-') {
      words.push_back("--");
      break;
    }
  }
  words.insert(words.end(), files.begin(), files.end());
  return shellCommand(words);
}
