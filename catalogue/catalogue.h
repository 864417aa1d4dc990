#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "file_start.h"
#include "language.h"

// Every sentence that tavik, tavik-info and the page say about the files, in English and in
// Japanese, as UTF-8 text. {0}, {1}, ... stand for the pieces a sentence is filled with, so that
// each language puts them where its grammar wants them. A Japanese sentence holds only
// characters that CP932 has, since it may be written to a CP932 stream.

// The sentences, by name.
enum class Say : int {
  // Counts and names
  kByte,
  kBytes,
  kImage,
  kImages,
  kAtLeast,
  kMebibytes,
  kGameDisk,
  kDataDisk,
  kProgramDisk,
  kTheGameDisk,
  kTheProgramDisk,
  kDataDisks,
  kListComma,
  kListAnd,
  kRepeatedFile,
  kImageLabel,
  kImageOfFile,
  kYes,
  kNo,
  // A file and its images
  kInputHeading,
  kColumnIndex,
  kColumnRole,
  kColumnOffset,
  kColumnDiskSize,
  kColumnMedia,
  kColumnWriteProtect,
  kColumnTracks,
  kColumnSectors,
  kColumnName,
  kRoleBadHeader,
  kRoleNoTrack0,
  kRoleNoIdSector,
  kRoleShortIdSector,
  kRoleNotInSet,
  // Notes on a file's walk
  kNoteEmpty,
  kNoteArchive,
  kPageNoteArchive,
  kNoteShorterThanHeader,
  kNoteBadFirstDiskSize,
  kNoteNotD88File,
  kNoteOtherImage,
  kNoteOtherImages,
  kNoteDumpWithoutId,
  kNotePastEnd,
  kNoteNotD88Byte,
  kNoteNotD88Bytes,
  kNoteImageLimit,
  kNoteBadDiskSize,
  kNoteOffsetLimit,
  kNoteStreamGoesOn,
  kNoteStreamCut,
  // The disks of the set and their files
  kDiskAllWhole,
  kDiskSomeWhole,
  kBlankDisk,
  kDumpLine,
  kDumpSteppedDrive,
  kDumpEveryOtherTrack,
  kDumpEachTrackTwice,
  kDumpKindKryoFlux,
  kDumpKindRaw,
  kSectorReads,
  kSectorUnstable,
  kSectorVoted,
  kSectorVotedBad,
  kTrackReadsCommon,
  kTrackReadsLine,
  kTrackReadsMore,
  kReReadLine,
  kReReadCommand,
  kReReadKryoFluxLine,
  kReReadKryoFluxCommand,
  kRecoveredLine,
  kFileNotWhole,
  kFileFlagged,
  // A disk read from several images
  kAssemblyDisk,
  kAssemblyDiskSomeWhole,
  kAssemblyTakes,
  kAssemblyImageGives,
  kAssemblyImageGivesNone,
  kAssemblyFileSources,
  kAssemblyFileFrom,
  kAssemblyOtherFrom,
  kAssemblyOthersFrom,
  kAssemblyAllFrom,
  kAssemblyCopiesDiffer,
  kAssemblyDifferBetween,
  kAssemblyNotWhole,
  kAssemblyFlagged,
  kCopyAllWhole,
  kCopySomeWhole,
  kCopyNotWhole,
  kCopyFlagged,
  kCopyNotWholeFilled,
  kCopyFlaggedFilled,
  kSectorLine,
  kSectorOne,
  kSectorRange,
  kMissingTrack,
  kMissingSector,
  kShortSector,
  kShortInsideData,
  kShortAndFlags,
  kFlaggedSector,
  kDeletedMark,
  kStatusFlag,
  kStatusNameNormal,
  kStatusNameDeletedData,
  kStatusNameIdCrcError,
  kStatusNameDataCrcError,
  kStatusNameNoAddressMark,
  kStatusNameNoDataMark,
  kStatusNameUnknown,
  // Sector maps
  kMapTitle,
  kMapAxes,
  kMapTitleWithAxes,
  kMapCylinder,
  kNoSectors,
  kMapNotKept,
  kMapShownInPart,
  kLegendPlannedWhole,
  kLegendPlannedProved,
  kLegendPlannedWeak,
  kLegendPlannedVoted,
  kLegendPlannedBad,
  kLegendPlannedFlagged,
  kLegendPresent,
  kLegendPresentFlagged,
  kLegendNone,
  kLegendBlank,
  kCellId,
  kCellSector,
  kCellNoSector,
  kCellPlannedWhole,
  kCellPlannedProved,
  kCellPlannedWeak,
  kCellPlannedVoted,
  kCellPlannedBad,
  kCellPlannedFlagged,
  kCellPresent,
  kCellPresentFlagged,
  kCellSeparator,
  // What to run
  kAdvicePieces,
  kAdviceRunTavik,
  kPagePieces,
  // The verdict
  kVerdictNone,
  kVerdictAll,
  kVerdictSome,
  kVerdictMissing,
  kVerdictNotWhole,
  kVerdictFlagged,
  kVerdictAllFilesOf,
  kVerdictClause,
  kVerdictEnd,
  // What the page does with the files, and the kinds it takes
  kPageTitle,
  kPageIntro,
  kPageDropHere,
  kPagePutFilesNote,
  // The page's words about the files it was given
  kPageNoDisks,
  kPageNoZip,
  kPageNothingToRead,
  kPageReading,
  kPageReadingFiles,
  kPageReadingSoFar,
  kPageFile,
  kPageFiles,
  kPageUnpacking,
  kPageFailed,
  kPageUnreadable,
  kPageZipTooLarge,
  kPageZipUnreadable,
  kPageZipWithoutImages,
  kPageZipTooManyEntries,
  kPageZipEntriesOverlap,
  kPageZipOverBudget,
  kPageZipEntryEncrypted,
  kPageZipEntryTooLarge,
  kPageZipEntryUnreadable,
  kPagePutRefusedOne,
  kPagePutRefusedMany,
  kPageNothingPutBack,
  kPagePutLaidByTavik,
  kPageRunZipsOverBudget,
  kPageRunZipsTooManyEntries,
  kPageNoTemporaryFile,
  // tavik's line for a file given, at a terminal and in a pipe alike
  kCutNoDisk,
  // The lines of the cut, which scripts match: see keptLine
  kCutGameDisk,
  kCutDataDisk,
  kCutProgramDisk,
  kCutOpenFailed,
  kCutOpenFailedPath,
  kCutOpenFailedReason,
  kCutSpoolFailed,
  kCutShortRead,
  kCutCannotCreate,
  kCutCannotWrite,
  // tavik's closing word at a terminal
  kClosingDisksFound,
  kClosingDisksMissing,
  kClosingNoDisk,
  kClosingFilesWhole,
  kClosingOneFlagged,
  kClosingFilesFlagged,
  kClosingCannotCreate,
  kClosingCannotCreateMany,
  kClosingCannotWrite,
  kClosingCannotWriteMany,
  kClosingAskInfo,
  kClosingAskInfoStream,
  kClosingOpenFailed,
  kClosingOneWholeFromSeveral,
  kClosingWholeFromSeveral,
  // tavik --repair
  kRepairDisk,
  kRepairDryDisk,
  kRepairDumpDisk,
  kRepairDumpDryDisk,
  kRepairDumpTooLarge,
  kRepairAdded,
  kRepairResized,
  kRepairTaken,
  kRepairStillMissing,
  kRepairStillShort,
  kRepairCannotImage,
  kRepairPastD88Size,
  kRepairSharedBytes,
  kRepairTooLarge,
  kRepairCannotReadImage,
  kRepairCheckFailed,
  kRepairWroteNothing,
  kRepairWithPut,
  kRepairFluxWithD88,
  // The command lines
  kUnknownOption,
  kStandardInputTwice,
  kInfoCannotOpen,
  kInfoCannotWrite,
  kUsageCut,
  kUsagePut,
  kUsageRepair,
  kVersionLine,
  kTavikHelp,
  kInfoHelp,
  // Putting files back: tavik --put
  kPutDisk,
  kPutShorter,
  kPutLonger,
  kPutSectorMissing,
  kPutSectorShort,
  kPutSectorShared,
  kPutCannotRead,
  kPutCannotRename,
  kCommitPlaced,
  kCommitLeft,
  kPutWritten,
  kPutDryRun,
  kPutNeedsOutput,
  kPutOutputIsInput,
  kPutOutputNotFolder,
  kPutNoStandardInput,
  kPutFluxInput,
  kPutOnlyWithPut,
  kPutSameName,
  kPutDryDisk,
  kPutDryShorter,
  kPutDryLonger,
  kPutDrySectorMissing,
  kPutDrySectorShort,
  kPutDrySectorShared,
  kPutSectorMeets,
  kPutDrySectorMeets,
  kMeetsImageHeader,
  kMeetsSectorHeader,
  kMeetsSectorData,
  kMeetsPastSectorData,
  kMeetsPastDiskSize,
  kMeetsPastFileEnd,
  kPutNotRegular,
  kPutDryNotRegular,
  kKindLink,
  kKindFifo,
  kKindSocket,
  kKindDevice,
  kKindFolder,
  kKindOther,
  kPutCopyWithRefused,
  kPutDryCopyWithRefused,
  kPutInputChanged,
  kPutNoneInFolder,
  kPutDryNoneInFolder,
  kPutInputNotRegular,
  kPutInputTooLarge,
  kPutOutputNotFile,
  kPutOutputTwice,
  kPutOutputStandard,
  kPutOutputSetFile,
  kPutClosingPutBack,
  kPutClosingDryPutBack,
  kPutClosingShortened,
  kPutClosingDryShortened,
  kPutClosingRefused,
  kPutClosingDryRefused,
  kPutClosingUnchanged,
  kPutClosingAbsent,
  kPutFileCount,
  kPutSectorLaid,
  kPutDrySectorLaid,
  kCount,
};

struct Sentence {
  Say name;
  const char* en;
  const char* ja;
};

// Every sentence, in the order of Say.
extern const Sentence kCatalogue[static_cast<int>(Say::kCount)];

// The sentence in language, unfilled.
const char* textOf(Say sentence, Language language);

// The sentence in language with {0}, {1}, ... replaced by the pieces in order.
std::string fill(Say sentence, Language language,
                 std::initializer_list<std::string_view> pieces = {});

// The sentence filled as tavik writes it in every language, byte for byte, since scripts match
// it: the usage lines (kUsage*) in English, and the lines of the cut (kCut*) in Japanese, which
// end with an ASCII full stop.
std::string keptLine(Say sentence, std::initializer_list<std::string_view> pieces = {});

// True for the sentences that keptLine writes in one language.
bool isKeptLine(Say sentence);

// "1 byte" or "2 bytes": the sentence for one or for many, filled with the count.
std::string counted(long long count, Say one, Say many, Language language);

// "A, B, C"; in Japanese "A、B、C".
std::string commaList(const std::vector<std::string>& items, Language language);

// "game disk", "data disk 2", "program disk".
std::string diskTitle(int diskId, Language language);

// A count as the prose of language spells it: in English "one" to "ten" in words and larger
// ones in digits, in Japanese digits.
std::string countWord(int count, Language language);

// Digits in groups of three, as both languages write a limit: "1,000".
std::string digitGroups(long long value);

// tavik's --help: its usage lines, then its text with the set's counts filled in.
std::string tavikHelp(Language language);

// tavik-info's --help, with the set's counts filled in.
std::string infoHelp(Language language);

// Why a file holds no D88 image, as tavik-info says it: "a zip archive, not a D88 file: ...";
// archive and badDiskSize are the file's, where the reason names them.
std::string noImageText(NoImage why, const char* archive, std::int32_t badDiskSize,
                        Language language);
