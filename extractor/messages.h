#pragma once

#include <cstdio>
#include <string>

// The messages that tavik prints as it cuts the set, Japanese in every language, in two spellings
// side by side: the CP932 (Shift_JIS) bytes that pipes, files and other consoles receive, and the
// UTF-8 text for a UTF-8 terminal or a Windows console. Each Japanese text is also spelled out in
// the comment above it. What tavik says in the user's language (--help, the closing word) is in
// the catalogue (catalogue/catalogue.h).
struct Message {
  const char* cp932;
  const char* utf8;
};

// Usage: tavik d88file...
inline constexpr Message kUsageMessage = {"Usage: tavik d88file...\n", "Usage: tavik d88file...\n"};

//        tavik --put [--dry-run] -o OUT d88file...  (the usage line of --put, after kUsageMessage)
inline constexpr Message kPutUsageMessage = {"       tavik --put [--dry-run] -o OUT d88file...\n",
                                             "       tavik --put [--dry-run] -o OUT d88file...\n"};

//        tavik --repair [--dry-run] -o OUT d88file...  (the usage line of --repair, likewise)
inline constexpr Message kRepairUsageMessage = {
    "       tavik --repair [--dry-run] -o OUT d88file...\n",
    "       tavik --repair [--dry-run] -o OUT d88file...\n"};

// tavik %s  (%s: the version)
inline constexpr Message kVersionMessage = {"tavik %s\n", "tavik %s\n"};

// ファイルをオープンできません.  (one D88 file was given)
inline constexpr Message kOpenFailedMessage = {
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab"
    "\x82\xdc\x82\xb9\x82\xf1.\n",
    "ファイルをオープンできません.\n"};

// %sをオープンできません.  (%s: the path of one of several D88 files)
inline constexpr Message kOpenFailedPathMessage = {
    "%s\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n",
    "%sをオープンできません.\n"};

// ゲームディスクからファイルを切り出します.
inline constexpr Message kGameDiskMessage = {
    "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9\x82\xe7\x83\x74\x83\x40"
    "\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xdc\x82\xb7.\n",
    "ゲームディスクからファイルを切り出します.\n"};

// ディスク%dからファイルを切り出します.  (%d: the data disk's number, 1 to 4)
inline constexpr Message kDataDiskMessage = {
    "\x83\x66\x83\x42\x83\x58\x83\x4e%d\x82\xa9\x82\xe7\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0"
    "\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xdc\x82\xb7.\n",
    "ディスク%dからファイルを切り出します.\n"};

// プログラムディスクからファイルを切り出します.
inline constexpr Message kProgramDiskMessage = {
    "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xa9\x82\xe7"
    "\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x90\xd8\x82\xe8\x8f\x6f\x82\xb5\x82\xdc\x82\xb7.\n",
    "プログラムディスクからファイルを切り出します.\n"};

// %sを完全には読み出せません.  (%s: the output file's name)
inline constexpr Message kShortReadMessage = {
    "%s\x82\xf0\x8a\xae\x91\x53\x82\xc9\x82\xcd\x93\xc7\x82\xdd\x8f\x6f\x82\xb9\x82\xdc\x82\xb9"
    "\x82\xf1.\n",
    "%sを完全には読み出せません.\n"};

// %sを作成できません.  (%s: the output file's name)
inline constexpr Message kCannotCreateMessage = {
    "%s\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1.\n",
    "%sを作成できません.\n"};

// %sを書き込めません.  (%s: the output file's name)
inline constexpr Message kCannotWriteMessage = {
    "%s\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1.\n",
    "%sを書き込めません.\n"};

// %sをオープンできません: %s.  (the path of a D88 file that could not be opened again at its
// turn, the system's reason)
inline constexpr Message kOpenFailedReasonMessage = {
    "%s\x82\xf0\x83\x49\x81\x5b\x83\x76\x83\x93\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sをオープンできません: %s.\n"};

// %sの一時ファイルを書き込めません: %s.  (the D88 file's path, the system's reason)
inline constexpr Message kSpoolFailedMessage = {
    "%s\x82\xcc\x88\xea\x8e\x9e\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sの一時ファイルを書き込めません: %s.\n"};

// Every message, for the test that checks that both spellings say the same.
inline constexpr const Message* kAllMessages[] = {
    &kUsageMessage,
    &kPutUsageMessage,
    &kRepairUsageMessage,
    &kVersionMessage,
    &kOpenFailedMessage,
    &kOpenFailedPathMessage,
    &kGameDiskMessage,
    &kDataDiskMessage,
    &kProgramDiskMessage,
    &kShortReadMessage,
    &kCannotCreateMessage,
    &kCannotWriteMessage,
    &kOpenFailedReasonMessage,
    &kSpoolFailedMessage,
};

// Writes the message, formatted printf-style, in the spelling that stream takes; nothing when
// stream is null. Text from outside (a path) must first be spelled for the stream with
// spelledFor.
void printMessage(std::FILE* stream, const Message* message, ...);

// Writes a line of UTF-8 text, a sentence of the catalogue, and its line feed, spelled as stream
// takes it (CP932 where the stream takes CP932).
void sayLine(std::FILE* stream, const std::string& text);
