#pragma once

#include <cstdio>
#include <string>

// Every text tavik prints, in two spellings side by side: the CP932 (Shift_JIS) bytes that pipes,
// files and other consoles receive, and the UTF-8 text for a UTF-8 terminal or a Windows console.
// Each Japanese text is also spelled out in the comment above it.
struct Message {
  const char* cp932;
  const char* utf8;
};

// Usage: tavik d88file...
inline constexpr Message kUsageMessage = {"Usage: tavik d88file...\n", "Usage: tavik d88file...\n"};

// What --help shows after the usage line.
inline constexpr const char kHelpText[] =
    "Cuts the 70 files of the six-disk set, DRIVER and the MUS files, out of D88 disk images and\n"
    "writes them into the current folder. Several D88 files are taken in the order given, each\n"
    "walked on its own, as when a set is kept as one file per disk; - reads standard input.\n"
    "  -h, --help  show this text\n"
    "  --version   show the version\n"
    "Exit status: 0 every file written whole, 2 a file incomplete or missing, 1 a bad command\n"
    "line or a file that cannot be opened (then nothing is written).\n"
    "tavik-info d88file... tells what is in the files, and why a file would not be whole.\n";
inline constexpr Message kHelpMessage = {kHelpText, kHelpText};

// tavik %s  (%s: the version)
inline constexpr Message kVersionMessage = {"tavik %s\n", "tavik %s\n"};

// tavik: unknown option %s  (%s: the option as given)
inline constexpr Message kUnknownOptionMessage = {"tavik: unknown option %s\n",
                                                  "tavik: unknown option %s\n"};

// tavik: - (standard input) can be given only once
inline constexpr Message kStandardInputTwiceMessage = {
    "tavik: - (standard input) can be given only once\n",
    "tavik: - (standard input) can be given only once\n"};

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

// The closing word on a terminal (see summary.h). The disk names and the list separator are
// pieces of its lines.

// ゲームディスク
inline constexpr Message kGameDiskName = {
    "\x83\x51\x81\x5b\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e", "ゲームディスク"};

// ディスク%d  (%d: the data disk's number, 1 to 4)
inline constexpr Message kDataDiskName = {"\x83\x66\x83\x42\x83\x58\x83\x4e%d", "ディスク%d"};

// プログラムディスク
inline constexpr Message kProgramDiskName = {
    "\x83\x76\x83\x8d\x83\x4f\x83\x89\x83\x80\x83\x66\x83\x42\x83\x58\x83\x4e",
    "プログラムディスク"};

// 、  (between two disk names)
inline constexpr Message kListSeparator = {"\x81\x41", "、"};

// 見つかったディスク: %s.  (%s: the disks found)
inline constexpr Message kDisksFoundMessage = {
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xc1\x82\xbd\x83\x66\x83\x42\x83\x58\x83\x4e: %s.\n",
    "見つかったディスク: %s.\n"};

// 見つからないディスク: %s.  (%s: the disks of the set not found)
inline constexpr Message kDisksMissingMessage = {
    "\x8c\xa9\x82\xc2\x82\xa9\x82\xe7\x82\xc8\x82\xa2\x83\x66\x83\x42\x83\x58\x83\x4e: %s.\n",
    "見つからないディスク: %s.\n"};

// セットのディスクは見つかりませんでした.
inline constexpr Message kNoDiskMessage = {
    "\x83\x5a\x83\x62\x83\x67\x82\xcc\x83\x66\x83\x42\x83\x58\x83\x4e\x82\xcd\x8c\xa9\x82\xc2\x82"
    "\xa9"
    "\x82\xe8\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd.\n",
    "セットのディスクは見つかりませんでした.\n"};

// 70個のファイルのうち%d個を完全に書き出しました.  (%d: the files written whole)
inline constexpr Message kFilesWholeMessage = {
    "70\x8c\xc2\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xcc\x82\xa4\x82\xbf%d\x8c\xc2\x82\xf0"
    "\x8a\xae\x91\x53\x82\xc9\x8f\x91\x82\xab\x8f\x6f\x82\xb5\x82\xdc\x82\xb5\x82\xbd.\n",
    "70個のファイルのうち%d個を完全に書き出しました.\n"};

// 理由は次のコマンドで分かります: %s  (%s: the tavik-info command with the same files)
inline constexpr Message kAskTavikInfoMessage = {
    "\x97\x9d\x97\x52\x82\xcd\x8e\x9f\x82\xcc\x83\x52\x83\x7d\x83\x93\x83\x68\x82\xc5\x95\xaa\x82"
    "\xa9"
    "\x82\xe8\x82\xdc\x82\xb7: %s\n",
    "理由は次のコマンドで分かります: %s\n"};

// %sを作成できません: %s.  (the file's path, the system's reason)
inline constexpr Message kCannotCreateReasonMessage = {
    "%s\x82\xf0\x8d\xec\x90\xac\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sを作成できません: %s.\n"};

// %sなど%d個のファイルを作成できません: %s.  (the first file's path, how many, the reason)
inline constexpr Message kCannotCreateManyMessage = {
    "%s\x82\xc8\x82\xc7%"
    "d\x8c\xc2\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8d\xec\x90\xac\x82\xc5"
    "\x82\xab\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sなど%d個のファイルを作成できません: %s.\n"};

// %sを書き込めません: %s.  (the file's path, the system's reason)
inline constexpr Message kCannotWriteReasonMessage = {
    "%s\x82\xf0\x8f\x91\x82\xab\x8d\x9e\x82\xdf\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sを書き込めません: %s.\n"};

// %sなど%d個のファイルを書き込めません: %s.  (the first file's path, how many, the reason)
inline constexpr Message kCannotWriteManyMessage = {
    "%s\x82\xc8\x82\xc7%"
    "d\x8c\xc2\x82\xcc\x83\x74\x83\x40\x83\x43\x83\x8b\x82\xf0\x8f\x91\x82\xab\x8d\x9e"
    "\x82\xdf\x82\xdc\x82\xb9\x82\xf1: %s.\n",
    "%sなど%d個のファイルを書き込めません: %s.\n"};

// %sをオープンできません: %s.  (the D88 file's path, the system's reason)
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
    &kHelpMessage,
    &kVersionMessage,
    &kUnknownOptionMessage,
    &kStandardInputTwiceMessage,
    &kOpenFailedMessage,
    &kOpenFailedPathMessage,
    &kGameDiskMessage,
    &kDataDiskMessage,
    &kProgramDiskMessage,
    &kShortReadMessage,
    &kCannotCreateMessage,
    &kCannotWriteMessage,
    &kGameDiskName,
    &kDataDiskName,
    &kProgramDiskName,
    &kListSeparator,
    &kDisksFoundMessage,
    &kDisksMissingMessage,
    &kNoDiskMessage,
    &kFilesWholeMessage,
    &kAskTavikInfoMessage,
    &kCannotCreateReasonMessage,
    &kCannotCreateManyMessage,
    &kCannotWriteReasonMessage,
    &kCannotWriteManyMessage,
    &kOpenFailedReasonMessage,
    &kSpoolFailedMessage,
};

// Writes the message, formatted printf-style, in the spelling that stream takes; nothing when
// stream is null. Text from outside (a path) must first be spelled for the stream with
// spelledFor.
void printMessage(std::FILE* stream, const Message* message, ...);

// The message formatted printf-style in the spelling that stream takes, for a piece of a line.
std::string formatMessage(std::FILE* stream, const Message* message, ...);
