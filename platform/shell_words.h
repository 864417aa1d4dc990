#pragma once

#include <string>
#include <vector>

// Commands for the user to type: each word quoted so that the shell hands the program exactly
// the text given (UTF-8 on Windows, the path's bytes on POSIX).

// For a POSIX shell: the word as it is when it needs no quotes, otherwise in single quotes.
std::string posixShellWord(const std::string& word);

// For cmd.exe starting a program: quoted as the program's command line is split
// (CommandLineToArgvW), then every character that cmd.exe itself would act on (% ! ^ & | < > ( )
// and ") escaped with ^, so that an environment variable's name in a file name stays text.
std::string cmdWord(const std::string& word);

// For a file named to cmd.exe's copy: in double quotes when it holds a space, a character that
// copy or cmd.exe splits on (+ , ; =) or one cmd.exe acts on; escaped throughout as cmdWord
// escapes when it holds % or !, which cmd.exe expands inside quotes too.
std::string cmdCopyWord(const std::string& word);

// The words joined by spaces, each quoted for the shell of the system the program runs on. A word
// with control characters or bytes that are not UTF-8 is shown escaped, as printableText does.
std::string shellCommand(const std::vector<std::string>& words);

// The command that joins the pieces, in order, into the file joined: cat on POSIX, copy /b on
// Windows; quoted as shellCommand quotes.
std::string joinCommand(const std::vector<std::string>& pieces, const std::string& joined);

// The command that runs program on the files, with "--" before them when one of them starts with a
// dash and would be taken for an option; quoted as shellCommand quotes.
std::string fileCommand(const std::string& program, const std::vector<std::string>& files);
