/*
 * Turns the name of a sentence into English or Japanese text for the command-line tools and the
 * web page. One fixed table holds both wordings side by side; textOf finds a wording by its
 * position and fill puts the caller's pieces into its numbered placeholders. The helpers for
 * counts, lists, disk titles, help texts and the reason a file holds no image build on these two
 * or turn numbers into text themselves. A second, small table names the sentences whose language
 * is fixed, and keptLine reads it in place of taking a language. Nothing here changes at run time,
 * so the functions can be called in any order.
 */
#include "catalogue.h"

#include <cstring>
#include <vector>

#include "d88_file.h"
#include "set_plan.h"

// A row gives the name, the English and the Japanese. Both wordings share one numbering of the
// pieces but may use them in another order: kDiskSomeWhole has {2} before {3} in English and {3}
// before {2} in Japanese. Renumbering a placeholder therefore means changing both wordings and the
// callers together. A new sentence goes in at the same place here as in Say, or the build stops at
// the check below the table. Adjacent literals are joined with nothing between them, so a space at
// the end of a broken line belongs to the sentence.
constexpr Sentence kCatalogue[] = {
    // Counts and names
    {Say::kByte, "1 byte", "1バイト"},
    {Say::kBytes, "{0} bytes", "{0}バイト"},
    {Say::kImage, "1 image", "イメージ1個"},
    {Say::kImages, "{0} images", "イメージ{0}個"},
    {Say::kAtLeast, "at least {0}", "{0}以上"},
    {Say::kMebibytes, "{0} MiB", "{0} MiB"},
    {Say::kGameDisk, "game disk", "ゲームディスク"},
    {Say::kDataDisk, "data disk {0}", "ディスク{0}"},
    {Say::kProgramDisk, "program disk", "プログラムディスク"},
    {Say::kTheGameDisk, "the game disk", "ゲームディスク"},
    {Say::kTheProgramDisk, "the program disk", "プログラムディスク"},
    {Say::kDataDisks, "data disks {0}", "ディスク{0}"},
    {Say::kListComma, ", ", "、"},
    {Say::kListAnd, " and ", "、"},
    {Say::kRepeatedFile, "{0} (file {1})", "{0} (ファイル{1})"},
    {Say::kImageLabel, "image {0}", "イメージ{0}"},
    {Say::kImageOfFile, "image {0} of {1}", "{1}のイメージ{0}"},
    {Say::kYes, "yes", "はい"},
    {Say::kNo, "no", "いいえ"},
    // A file and its images
    {Say::kInputHeading, "{0}: {1}, {2}", "{0}: {1}、{2}"},
    {Say::kColumnIndex, "#", "#"},
    {Say::kColumnRole, "role", "役割"},
    {Say::kColumnOffset, "offset", "位置"},
    {Say::kColumnDiskSize, "disk size", "サイズ"},
    {Say::kColumnMedia, "media", "種類"},
    {Say::kColumnWriteProtect, "wp", "保護"},
    {Say::kColumnTracks, "tracks", "トラック"},
    {Say::kColumnSectors, "sectors", "セクタ"},
    {Say::kColumnName, "name", "名前"},
    {Say::kRoleBadHeader, "none: bad header", "なし: ヘッダーを読めません"},
    {Say::kRoleNoTrack0, "none: no track 0", "なし: トラック0がありません"},
    {Say::kRoleNoIdSector, "none: no C0 H0 R1 N1", "なし: C0 H0 R1 N1のセクタがありません"},
    {Say::kRoleShortIdSector, "none: C0 H0 R1 N1 short", "なし: C0 H0 R1 N1のセクタが短すぎます"},
    {Say::kRoleNotInSet, "none: id {0}", "なし: ID {0}"},
    // Notes on a file's walk
    {Say::kNoteEmpty, "no D88 image: the file is empty",
     "D88イメージがありません: 空のファイルです"},
    {Say::kNoteArchive,
     "a {0} archive, not a D88 file: unpack it, and give tavik the D88 files inside",
     "{0}アーカイブで、D88ファイルではありません: 展開して、中のD88ファイルを tavik "
     "に与えてください"},
    {Say::kPageNoteArchive,
     "a {0} archive, not a D88 file: unpack it, and drop the D88 files inside on this page",
     "{0}アーカイブで、D88ファイルではありません: 展開して、中のD88ファイルをこのページに置いて"
     "ください"},
    {Say::kNoteShorterThanHeader,
     "no D88 image: the file is shorter than one {0}-byte image header",
     "D88イメージがありません: {0}バイトのイメージヘッダーより短いファイルです"},
    {Say::kNoteBadFirstDiskSize,
     "no D88 image: the first header gives a disk size of {0}, less than the header's own {1} "
     "bytes",
     "D88イメージがありません: 最初のヘッダーのディスクサイズ {0} "
     "は、ヘッダー自身の{1}バイトより小さい値です"},
    {Say::kNoteNotD88File, "not a D88 file: it does not begin with a D88 image header",
     "D88ファイルではありません: D88イメージのヘッダーで始まっていません"},
    {Say::kNoteOtherImage,
     "a D88 file, but its image has another disk id or a first sector that cannot be read whole",
     "D88ファイルですが、イメージのディスクIDが違うか、最初のセクタを完全には読めません"},
    {Say::kNoteOtherImages,
     "a D88 file, but each of its {0} images has another disk id or a first sector that cannot "
     "be read whole",
     "D88ファイルですが、イメージ{0}個のどれも、ディスクIDが違うか、最初のセクタを完全には読めま"
     "せん"},
    {Say::kNoteDumpWithoutId,
     "a dump straight from the drive, but with another disk id or a first sector that cannot be "
     "read whole",
     "ドライブから直接読んだダンプですが、ディスクIDが違うか、最初のセクタを完全には読めません"},
    {Say::kNotePastEnd, "image {0} runs {1} past the end of the file: its last sectors are missing",
     "イメージ{0}はファイルの終わりを{1}越えています: 最後のほうのセクタが欠けています"},
    {Say::kNoteNotD88Byte, "{0} after the last image is not a D88 image",
     "最後のイメージの後の{0}はD88イメージではありません"},
    {Say::kNoteNotD88Bytes, "{0} after the last image are not a D88 image",
     "最後のイメージの後の{0}はD88イメージではありません"},
    {Say::kNoteImageLimit,
     "tavik walks the first {0} images only: the {1} after them are not walked",
     "tavik は最初の{0}個のイメージだけをたどります: その後の{1}はたどりません"},
    {Say::kNoteBadDiskSize,
     "the header at offset {0} gives a disk size of {1}, less than a header: tavik stops there, "
     "and {2} are not walked",
     "オフセット{0}のヘッダーのディスクサイズ {1} はヘッダーより小さいので、tavik "
     "はそこで止まります: {2}はたどりません"},
    {Say::kNoteOffsetLimit,
     "the next image would start past offset {0}, where tavik stops: {1} are not walked",
     "次のイメージはオフセット{0}を越えるので、tavik はそこで止まります: {1}はたどりません"},
    {Say::kNoteStreamGoesOn,
     "the stream goes on past the {0} read of it: it holds at least that many",
     "ストリームは読んだ{0}より先に続いています: 少なくともそれだけあります"},
    {Say::kNoteStreamCut,
     "a temporary file for the stream could not be written ({0}): it is taken as ending after {1}",
     "ストリームの一時ファイルを書き込めませんでした ({0}): {1}で終わるものとして扱います"},
    // The disks of the set and their files
    {Say::kDiskAllWhole, "{0}, {1}: all {2} files whole", "{0}、{1}: {2}個のファイルがすべて完全"},
    {Say::kDiskSomeWhole, "{0}, {1}: {2} of {3} files whole", "{0}、{1}: {3}個のうち{2}個が完全"},
    {Say::kBlankDisk,
     "this disk may be blank or not of this set: its planned files hold only the byte {0}",
     "このディスクは空か、このセットのものではないかもしれません: "
     "ファイルのバイトがすべて{0}です"},
    {Say::kDumpLine, "a dump straight from the drive ({0}); the most revolutions of a track: {1}",
     "ドライブから直接読んだダンプ ({0})、1トラックの最大回転数: {1}"},
    {Say::kDumpSteppedDrive, "a 40-track disk read on an 80-track drive ({0})",
     "80トラックのドライブで読んだ40トラックのディスク ({0})"},
    {Say::kDumpEveryOtherTrack, "every other track", "1トラックおき"},
    {Say::kDumpEachTrackTwice, "each track twice", "各トラックを2回"},
    {Say::kDumpKindKryoFlux, "KryoFlux stream", "KryoFluxストリーム"},
    {Say::kDumpKindRaw, "raw sector image", "セクタだけのイメージ"},
    {Say::kSectorReads, "track {0}, C {1} H {2} R {3}: a good CRC in {4} of {5} revolutions",
     "トラック{0}、C {1} H {2} R {3}: {5}回転のうち{4}回転でCRCが正常"},
    {Say::kSectorUnstable, "unstable: copies with a good CRC differ",
     "不安定: CRCが正常なコピーどうしの内容が違います"},
    {Say::kSectorVoted, "voted", "多数決で決めました"},
    {Say::kSectorVotedBad, "voted, but the voted bytes fail the CRC",
     "多数決で決めましたが、そのバイトのCRCは正常ではありません"},
    {Say::kTrackReadsCommon,
     "{0} tracks; each, unless listed below: {2} at {3} kbit/s, {4} rpm, revolutions: {1}, "
     "sectors in each: {5}",
     "{0}トラック、下に示すもの以外はどれも: {2}、{3} kbit/s、{4} rpm、回転数: {1}、"
     "各回転のセクタ数: {5}"},
    {Say::kTrackReadsLine,
     "track {0} (C {1} H {2}): {4} at {5} kbit/s, {6} rpm, revolutions: {3}, sectors in each: {7}",
     "トラック{0} (C {1} H {2}): {4}、{5} kbit/s、{6} rpm、回転数: {3}、各回転のセクタ数: {7}"},
    {Say::kTrackReadsMore, "and {0} more tracks that differ (--json lists every track)",
     "ほかに{0}トラックが違います (--jsonですべてのトラックを示します)"},
    {Say::kReReadLine,
     "{0} planned sectors are whole in no copy; to read their tracks again, and cylinder 0 for "
     "the disk id: {1}",
     "本来のセクタのうち{0}個はどのコピーでも完全ではありません。そのトラックと、ディスクIDのある"
     "シリンダー0を読み直すには: {1}"},
    {Say::kReReadCommand, "gw read --tracks=c={0} --revs={1} retry.scp",
     "gw read --tracks=c={0} --revs={1} retry.scp"},
    {Say::kReReadKryoFluxLine, "with a KryoFlux: {0}", "KryoFluxでは: {0}"},
    {Say::kReReadKryoFluxCommand, "dtc -p -fretry/track -i0 -s{0} -e{1} -g2 -r{2}",
     "dtc -p -fretry/track -i0 -s{0} -e{1} -g2 -r{2}"},
    {Say::kRecoveredLine,
     "of the planned sectors whole in no earlier copy, this dump recovered {0} of {1}",
     "前のコピーのどれでも完全でなかった本来のセクタ{1}個のうち、このダンプで{0}"
     "個を取り戻しました"},
    {Say::kFileNotWhole, "{0} ({1}): not read whole", "{0} ({1}): 完全には読み出せません"},
    {Say::kFileFlagged, "{0} ({1}): flagged when imaged",
     "{0} ({1}): 読み取り時のエラーの印があります"},
    // A disk read from several images
    {Say::kAssemblyDisk, "{0}, read from {1}: all {2} files whole",
     "{0}、{1}から読み取り: {2}個のファイルがすべて完全"},
    {Say::kAssemblyDiskSomeWhole, "{0}, read from {1}: {2} of {3} files whole",
     "{0}、{1}から読み取り: {3}個のうち{2}個が完全"},
    {Say::kAssemblyTakes, "the set takes the best copy of each of its {0} planned sectors:",
     "本来の{0}個のセクタそれぞれに、最良のコピーを使います:"},
    {Say::kAssemblyImageGives, "{1} from {0}", "{0}から{1}個"},
    {Say::kAssemblyImageGivesNone, "none from {0}", "{0}からは0個"},
    {Say::kAssemblyFileSources, "{0} takes its sectors from {1}:", "{0}のセクタは{1}から取ります:"},
    {Say::kAssemblyFileFrom, "{0} takes its sectors from {1}", "{0}のセクタは{1}から取ります"},
    {Say::kAssemblyOtherFrom, "the other file takes its sectors from {0}",
     "ほかの1個のファイルのセクタは{0}から取ります"},
    {Say::kAssemblyOthersFrom, "the other {0} files take their sectors from {1}",
     "ほかの{0}個のファイルのセクタは{1}から取ります"},
    {Say::kAssemblyAllFrom, "all {0} files take their sectors from {1}",
     "{0}個のファイルすべてのセクタを{1}から取ります"},
    {Say::kAssemblyCopiesDiffer, "{0} is taken whole from {1}: its copies differ",
     "{0}はコピーが一致しないので、{1}からそのまま取ります"},
    {Say::kAssemblyDifferBetween, "{0} and {1} differ", "{0}と{1}が一致しません"},
    {Say::kAssemblyNotWhole, "{0} ({1}): not whole in any copy",
     "{0} ({1}): どのコピーでも完全には読み出せません"},
    {Say::kAssemblyFlagged, "{0} ({1}): flagged when imaged in every copy",
     "{0} ({1}): どのコピーにも読み取り時のエラーの印があります"},
    {Say::kCopyAllWhole, "{0} on its own: all {1} files whole",
     "{0}だけでは: {1}個のファイルがすべて完全"},
    {Say::kCopySomeWhole, "{0} on its own: {1} of {2} files whole",
     "{0}だけでは: {2}個のうち{1}個が完全"},
    {Say::kCopyNotWhole, "{0} ({1}): not read whole in this copy",
     "{0} ({1}): このコピーでは完全には読み出せません"},
    {Say::kCopyFlagged, "{0} ({1}): flagged when imaged in this copy",
     "{0} ({1}): このコピーには読み取り時のエラーの印があります"},
    {Say::kCopyNotWholeFilled, "{0} ({1}): not read whole in this copy, filled by the others",
     "{0} ({1}): このコピーでは完全でなく、ほかのイメージで補います"},
    {Say::kCopyFlaggedFilled, "{0} ({1}): flagged when imaged in this copy, filled by the others",
     "{0} ({1}): このコピーではエラーの印があり、ほかのイメージで補います"},
    {Say::kSectorLine, "track {0}, C {1} H {2} {3}: {4}", "トラック{0}、C {1} H {2} {3}: {4}"},
    {Say::kSectorOne, "R {0}", "R {0}"},
    {Say::kSectorRange, "R {0}-{1}", "R {0}-{1}"},
    {Say::kMissingTrack, "missing: the image has no track {0}",
     "欠落: イメージにトラック{0}がありません"},
    {Say::kMissingSector, "missing: no sector with this ID in the track",
     "欠落: このIDのセクタがトラックにありません"},
    {Say::kShortSector, "short: {0} of {1} bytes", "不足: {1}バイトのうち{0}バイト"},
    {Say::kShortInsideData, "{0}, the file ends inside its data",
     "{0} (データの途中でファイルが終わっています)"},
    {Say::kShortAndFlags, "{0}; {1}", "{0}、{1}"},
    {Say::kFlaggedSector, "flagged: {0}", "エラーの印: {0}"},
    {Say::kDeletedMark, "deleted-data mark", "削除マーク"},
    {Say::kStatusFlag, "{0} (status {1})", "{0} (ステータス {1})"},
    {Say::kStatusNameNormal, "normal", "正常"},
    {Say::kStatusNameDeletedData, "deleted data", "削除データ"},
    {Say::kStatusNameIdCrcError, "ID CRC error", "ID CRCエラー"},
    {Say::kStatusNameDataCrcError, "data CRC error", "データCRCエラー"},
    {Say::kStatusNameNoAddressMark, "no address mark", "アドレスマークなし"},
    {Say::kStatusNameNoDataMark, "no data mark", "データマークなし"},
    {Say::kStatusNameUnknown, "unknown status", "不明なステータス"},
    // Sector maps
    {Say::kMapTitle, "Map of {0} ({1})", "{1}、{0}のマップ"},
    {Say::kMapAxes, "cylinders across, head and sector down", "横にシリンダ、縦にヘッドとセクタ"},
    {Say::kMapTitleWithAxes, "{0}: {1}", "{0}: {1}"},
    {Say::kMapCylinder, "cyl", "シリンダ"},
    {Say::kNoSectors, "no sectors", "セクタがありません"},
    {Say::kMapNotKept, "this map could not be kept: no memory or temporary file was left for it",
     "このマップは保持できませんでした: メモリーも一時ファイルも足りません"},
    {Say::kMapShownInPart,
     "This map is too large to hold whole: only cylinders 0 to {0} of its {1} are drawn.",
     "このマップは大きすぎて全体を保持できません: {1}シリンダのうち0から{0}までだけを描きます。"},
    {Say::kLegendPlannedWhole, "planned, whole", "ファイルの一部、完全"},
    {Say::kLegendPlannedProved, "planned, proved by CRC", "ファイルの一部、CRCで確認済み"},
    {Say::kLegendPlannedWeak, "planned, weak", "ファイルの一部、弱い"},
    {Say::kLegendPlannedVoted, "planned, voted", "ファイルの一部、多数決"},
    {Say::kLegendPlannedBad, "planned, missing or short", "ファイルの一部、欠落または不足"},
    {Say::kLegendPlannedFlagged, "planned, flagged", "ファイルの一部、エラーの印"},
    {Say::kLegendPresent, "not planned", "ファイルに含まれない"},
    {Say::kLegendPresentFlagged, "not planned, flagged", "ファイルに含まれない、エラーの印"},
    {Say::kLegendNone, "no sector", "セクタなし"},
    {Say::kLegendBlank, "blank: {0}", "空白: {0}"},
    {Say::kCellId, "track {0}: C {1} H {2} R {3} N {4}", "トラック{0}: C {1} H {2} R {3} N {4}"},
    {Say::kCellSector, "{0}, FDC status {1} ({2}), deleted mark: {3}",
     "{0}、FDCステータス {1} ({2})、削除マーク: {3}"},
    {Say::kCellNoSector, "no sector with this number", "この番号のセクタはありません"},
    {Say::kCellPlannedWhole, "part of {0}, whole", "{0}の一部、完全"},
    {Say::kCellPlannedProved, "part of {0}, proved by its CRC in every revolution",
     "{0}の一部、すべての回転でCRCが正常"},
    {Say::kCellPlannedWeak, "part of {0}, weak: a good CRC in some revolutions only",
     "{0}の一部、弱い: 一部の回転でだけCRCが正常"},
    {Say::kCellPlannedVoted, "part of {0}, voted", "{0}の一部、多数決で決めました"},
    {Say::kCellPlannedBad, "part of {0}, missing or short", "{0}の一部、欠落または不足"},
    {Say::kCellPlannedFlagged, "part of {0}, flagged", "{0}の一部、エラーの印"},
    {Say::kCellPresent, "in no planned file", "どのファイルにも含まれない"},
    {Say::kCellPresentFlagged, "in no planned file, flagged",
     "どのファイルにも含まれない、エラーの印"},
    {Say::kCellSeparator, "; ", "。"},
    // What to run
    {Say::kAdvicePieces,
     "These files look like the pieces of one D88 file, cut by bytes: join them, then cut the set.",
     "これらのファイルは1つのD88ファイルをバイト単位で分けたもののようです: "
     "つなげてから、セットを切り出してください。"},
    {Say::kAdviceRunTavik, "To cut the set, run tavik on these files in this order:",
     "セットを切り出すには、これらのファイルをこの順に tavik に与えてください:"},
    {Say::kPagePieces,
     "{0} look like the pieces of one D88 file, cut by bytes: join them, in this order, into one "
     "file, and drop that.",
     "{0}は1つのD88ファイルをバイト単位で分けたもののようです: "
     "この順につなげて1つのファイルにし、それを置いてください。"},
    // The verdict
    {Say::kVerdictNone, "tavik would write none of the {0} files: no disk of the set is there",
     "tavik は{0}個のファイルのどれも書き出しません: セットのディスクがありません"},
    {Say::kVerdictAll, "tavik would write all {0} files whole",
     "tavik は{0}個のファイルをすべて完全に書き出します"},
    {Say::kVerdictSome, "tavik would write {0} of {1} files whole",
     "tavik は{1}個のファイルのうち{0}個を完全に書き出します"},
    {Say::kVerdictMissing, "missing: {0}", "見つからないディスク: {0}"},
    {Say::kVerdictNotWhole, "not read whole: {0}", "完全には読み出せないファイル: {0}"},
    {Say::kVerdictFlagged, "flagged when imaged: {0}", "読み取り時のエラーの印があるファイル: {0}"},
    {Say::kVerdictAllFilesOf, "all {0} files of {1}", "{1}の{0}個のファイルすべて"},
    {Say::kVerdictClause, "{0}; {1}", "{0}。{1}"},
    {Say::kVerdictEnd, "{0}.", "{0}。"},
    // What the page does with the files, and the kinds it takes
    // {1} is where a narrow screen may break the title: the page puts a zero-width space there.
    {Say::kPageTitle, "tavik: the {0}-disk set{1} out of D88 images",
     "tavik: D88イメージから{1}{0}枚組の{1}ファイルを{1}切り出す"},
    {Say::kPageIntro,
     "Drop the D88 images of the {0}-disk set here: one file, one file a disk, or a .zip of "
     "them; dumps straight from the drive (SCP, HFE, IMD, raw images, a KryoFlux folder) are "
     "taken too. The page tells what is in them and hands back the {1} files of the set, DRIVER "
     "and the MUS files, as tavik would write them.",
     "{0}枚組のD88イメージをここに置いてください: 1つのファイルでも、1枚1ファイルでも、"
     "それらの.zipでもかまいません。ドライブから直接読んだダンプ (SCP、HFE、IMD、"
     "生のセクタイメージ、KryoFluxのフォルダー) も読めます。中身を調べ、セットの{1}個の"
     "ファイル (DRIVERとMUSファイル) を tavik が書き出すとおりにお渡しします。"},
    {Say::kPageDropHere,
     "Drop D88, D77 or dump files, a KryoFlux folder, or a .zip of them, anywhere on this page, or",
     "D88・D77ファイルやダンプ、KryoFluxのフォルダー、またはそれらの.zipを"
     "このページのどこかに置くか、"},
    {Say::kPagePutFilesNote,
     "The set's own files, DRIVER and MUS files, go back into copies of the images above.",
     "セットのファイル (DRIVERとMUSファイル) を、上のイメージのコピーに書き戻します。"},
    // The page's words about the files it was given
    {Say::kPageNoDisks, "None of these images is a disk of the set.",
     "どのイメージもセットのディスクではありません。"},
    {Say::kPageNoZip, "No zip: none of these files holds a disk of the set.",
     "どのファイルにもセットのディスクがないので、zipはありません。"},
    {Say::kPageNothingToRead, "There is no D88 file to read among the files given.",
     "置かれたファイルの中に、読めるD88ファイルがありません。"},
    // How far a run has read: {0} is kPageFile or kPageFiles, {1} how many files are read, {2}
    // the bytes read of them and of the one in hand.
    {Say::kPageReading, "Reading the files...", "ファイルを読んでいます…"},
    {Say::kPageReadingFiles, "Reading {0}...", "{0}を読んでいます…"},
    {Say::kPageReadingSoFar, "Reading {0}: {1} read, {2}...",
     "{0}を読んでいます: {1}個を読み終え、{2}を読みました…"},
    {Say::kPageFile, "1 file", "1個のファイル"},
    {Say::kPageFiles, "{0} files", "{0}個のファイル"},
    {Say::kPageUnpacking, "Unpacking {0}: {1} of {2} images...",
     "{0}を展開しています: {2}個のイメージのうち{1}個…"},
    {Say::kPageFailed, "The files could not be read to the end. Reload the page to try again.",
     "ファイルを最後まで読めませんでした。ページを読み込み直して、もう一度お試しください。"},
    {Say::kPageUnreadable, "{0} is a folder or cannot be read: drop the D88 files themselves.",
     "{0}はフォルダーか、読めないファイルです: D88ファイルそのものを置いてください。"},
    {Say::kPageZipTooLarge, "{0} is larger than {1}: unpack it, and drop the D88 files.",
     "{0}は{1}より大きいzipです: 展開して、D88ファイルを置いてください。"},
    {Say::kPageZipUnreadable, "{0} is not a zip file that can be read.",
     "{0}は読めるzipファイルではありません。"},
    {Say::kPageZipWithoutImages, "{0} holds no .d88 or .d77 file.",
     "{0}には.d88や.d77のファイルがありません。"},
    {Say::kPageZipTooManyEntries,
     "{0} holds more than {1} entries: only the first {1} are looked at.",
     "{0}には{1}個を超える項目があります: 最初の{1}個だけを調べます。"},
    {Say::kPageZipEntriesOverlap, "{0} has entries whose data overlap: those entries are not read.",
     "{0}にはデータが重なっている項目があります: それらの項目は読みません。"},
    {Say::kPageZipOverBudget, "{0} unpacks to more than {1}: the images past that are not read.",
     "{0}は展開すると{1}を超えます: それ以降のイメージは読みません。"},
    {Say::kPageZipEntryEncrypted,
     "{0} is encrypted: unpack it with its password, and drop the D88 file.",
     "{0}は暗号化されています: パスワードで展開して、D88ファイルを置いてください。"},
    {Say::kPageZipEntryTooLarge, "{0} is too large to be a D88 image: it is not read.",
     "{0}はD88イメージにしては大きすぎるので、読みません。"},
    {Say::kPageZipEntryUnreadable, "{0} cannot be unpacked.", "{0}は展開できません。"},
    {Say::kPagePutRefusedOne, "1 file is not put back: its sectors keep the image's bytes.",
     "1個のファイルは書き戻しません: そのセクタはイメージのバイトのままです。"},
    {Say::kPagePutRefusedMany, "{0} files are not put back: their sectors keep the image's bytes.",
     "{0}個のファイルは書き戻しません: それらのセクタはイメージのバイトのままです。"},
    {Say::kPageNothingPutBack, "No file was put back: no image changes.",
     "書き戻したファイルはないので、変更したイメージはありません。"},
    {Say::kPagePutLaidByTavik, "{0} tavik --put puts it back, laying its track anew.",
     "{0}tavik --put なら、トラックを並べ直して書き戻せます。"},
    {Say::kPageRunZipsOverBudget,
     "{0} takes the zips given together past {1} unpacked: its images past that are not read.",
     "{0}で、置かれたzipを展開した合計が{1}を超えます: それ以降のイメージは読みません。"},
    {Say::kPageRunZipsTooManyEntries,
     "{0} takes the zips given together past {1} entries: its entries past that are not looked "
     "at.",
     "{0}で、置かれたzipの項目の合計が{1}個を超えます: それ以降の項目は調べません。"},
    {Say::kPageNoTemporaryFile,
     "What putting the files back says cannot be shown: no temporary file can be made ({0}).",
     "書き戻しの結果を表示できません: 一時ファイルを作成できません ({0})。"},
    // tavik's line for a file given, at a terminal and in a pipe alike
    {Say::kCutNoDisk, "{0} holds no disk of the set ({1}).",
     "{0}にはセットのディスクがありません ({1})。"},
    // The lines of the cut, which scripts match: see keptLine
    {Say::kCutGameDisk, "Cutting the files out of the game disk.",
     "ゲームディスクからファイルを切り出します."},
    {Say::kCutDataDisk, "Cutting the files out of data disk {0}.",
     "ディスク{0}からファイルを切り出します."},
    {Say::kCutProgramDisk, "Cutting the files out of the program disk.",
     "プログラムディスクからファイルを切り出します."},
    {Say::kCutOpenFailed, "The file cannot be opened.", "ファイルをオープンできません."},
    {Say::kCutOpenFailedPath, "{0} cannot be opened.", "{0}をオープンできません."},
    {Say::kCutOpenFailedReason, "{0} cannot be opened: {1}.", "{0}をオープンできません: {1}."},
    {Say::kCutSpoolFailed, "The temporary file of {0} cannot be written: {1}.",
     "{0}の一時ファイルを書き込めません: {1}."},
    {Say::kCutShortRead, "{0} cannot be read whole.", "{0}を完全には読み出せません."},
    {Say::kCutCannotCreate, "{0} cannot be created.", "{0}を作成できません."},
    {Say::kCutCannotWrite, "{0} cannot be written.", "{0}を書き込めません."},
    // tavik's closing word at a terminal
    {Say::kClosingDisksFound, "Disks found: {0}.", "見つかったディスク: {0}。"},
    {Say::kClosingDisksMissing, "Disks not found: {0}.", "見つからないディスク: {0}。"},
    {Say::kClosingNoDisk, "No disk of the set was found.",
     "セットのディスクは見つかりませんでした。"},
    {Say::kClosingFilesWhole, "{0} of the {1} files were written whole.",
     "{1}個のファイルのうち{0}個を完全に書き出しました。"},
    {Say::kClosingOneFlagged, "1 more was written, but holds sectors flagged when imaged: {0}.",
     "ほかに1個を書き出しましたが、読み取り時のエラーの印があるセクタを含みます: {0}。"},
    {Say::kClosingFilesFlagged, "{0} more were written, but hold sectors flagged when imaged: {1}.",
     "ほかに{0}個を書き出しましたが、読み取り時のエラーの印があるセクタを含みます: {1}。"},
    {Say::kClosingCannotCreate, "{0} cannot be created: {1}.", "{0}を作成できません: {1}。"},
    {Say::kClosingCannotCreateMany, "{0} files cannot be created in {1} ({2}): {3}.",
     "{1}に{0}個のファイルを作成できません ({2}): {3}。"},
    {Say::kClosingCannotWrite, "{0} cannot be written: {1}.", "{0}を書き込めません: {1}。"},
    {Say::kClosingCannotWriteMany, "{0} files cannot be written in {1} ({2}): {3}.",
     "{1}の{0}個のファイルを書き込めません ({2}): {3}。"},
    {Say::kClosingAskInfo, "To see why, run: {0}", "理由は次のコマンドで分かります: {0}"},
    {Say::kClosingAskInfoStream,
     "To see why, save the same bytes to a file and run tavik-info on it.",
     "理由は、同じバイトをファイルに保存して tavik-info に与えると分かります。"},
    {Say::kClosingOpenFailed, "{0} cannot be opened: {1}.", "{0}をオープンできません: {1}。"},
    {Say::kClosingOneWholeFromSeveral, "1 of them was made whole from more than one image.",
     "そのうち1個は複数のイメージから完全に組み立てました。"},
    {Say::kClosingWholeFromSeveral, "{0} of them were made whole from more than one image.",
     "そのうち{0}個は複数のイメージから完全に組み立てました。"},
    // tavik --repair
    {Say::kRepairDisk, "Repairing {0}, {1}.", "{0}、{1}を修復します。"},
    {Say::kRepairDryDisk, "Would repair {0}, {1}.", "{0}、{1}を修復することになります。"},
    {Say::kRepairDumpDisk, "Writing {0} as a D88 image, from {1} and the copies chosen.",
     "{0}を{1}と選んだコピーからD88イメージとして書き出します。"},
    {Say::kRepairDumpDryDisk, "Would write {0} as a D88 image, from {1} and the copies chosen.",
     "{0}を{1}と選んだコピーからD88イメージとして書き出すことになります。"},
    {Say::kRepairDumpTooLarge,
     "tavik: the D88 image of {0} would pass what a D88 file can hold: nothing was written.",
     "tavik: {0}のD88イメージはD88ファイルに収まりません: 何も書き出していません。"},
    {Say::kRepairAdded, "{0}: track {1}, C {2} H {3} R {4}: missing, added from {5}.",
     "{0}: トラック{1}、C {2} H {3} R {4}: 欠けているので{5}から加えます。"},
    {Say::kRepairResized, "{0}: track {1}, C {2} H {3} R {4}: short, made whole from {5}.",
     "{0}: トラック{1}、C {2} H {3} R {4}: 不足しているので{5}から補います。"},
    {Say::kRepairTaken, "{0}: track {1}, C {2} H {3} R {4}: flagged, taken from {5}.",
     "{0}: トラック{1}、C {2} H {3} R {4}: エラーの印があるので{5}から取ります。"},
    {Say::kRepairStillMissing,
     "{0}: track {1}, C {2} H {3} R {4}: missing in every copy, it stays missing.",
     "{0}: トラック{1}、C {2} H {3} R {4}: どのコピーにもないので、欠けたままです。"},
    {Say::kRepairStillShort,
     "{0}: track {1}, C {2} H {3} R {4}: short in every copy, it stays short.",
     "{0}: トラック{1}、C {2} H {3} R {4}: どのコピーでも不足しているので、不足したままです。"},
    {Say::kRepairCannotImage, "{0} cannot be repaired: {1}.", "{0}は修復できません: {1}。"},
    {Say::kRepairPastD88Size,
     "{0} cannot be repaired: its copy would hold {1} bytes, more than the {2} that a D88 file "
     "can hold.",
     "{0}は修復できません: コピーが{1}バイトになり、D88ファイルが持てる{2}バイトを超えます。"},
    {Say::kRepairSharedBytes, "a track to lay anew shares bytes with another",
     "並べ直すトラックがほかのトラックとバイトを共有しています"},
    {Say::kRepairTooLarge, "an image to lay anew is too large", "並べ直すイメージが大きすぎます"},
    {Say::kRepairCannotReadImage, "an image cannot be read whole", "イメージを完全には読めません"},
    {Say::kRepairCheckFailed,
     "The repaired copies do not cut back to the files chosen.",
     "修復したコピーからは選んだとおりのファイルを切り出せません。"},
    {Say::kRepairWroteNothing, "Nothing was written.", "何も書き出していません。"},
    {Say::kRepairWithPut, "tavik: --repair and --put cannot be given together",
     "tavik: --repair と --put は一緒に指定できません"},
    {Say::kRepairFluxWithD88,
     "tavik: {0} is a dump straight from the drive, and {1} makes a D88 file of dumps only when "
     "no D88 file is among its inputs: give the dumps alone.",
     "tavik: {0}はドライブから直接読んだダンプで、{1} は入力にD88ファイルがないときだけダンプから"
     "D88ファイルを作ります: ダンプだけを指定してください。"},
    // The command lines
    {Say::kUnknownOption, "{0}: unknown option {1}", "{0}: 不明なオプションです: {1}"},
    {Say::kStandardInputTwice, "{0}: - (standard input) can be given only once",
     "{0}: - (標準入力) は1回しか指定できません"},
    {Say::kInfoCannotOpen, "tavik-info: cannot open {0}: {1}",
     "tavik-info: {0}をオープンできません: {1}"},
    {Say::kInfoCannotWrite, "tavik-info: cannot write the report",
     "tavik-info: レポートを書き込めません"},
    {Say::kUsageCut, "Usage: tavik d88file...", "使い方: tavik D88ファイル..."},
    {Say::kUsagePut, "       tavik --put [--dry-run] -o OUT d88file...",
     "        tavik --put [--dry-run] -o OUT D88ファイル..."},
    {Say::kUsageRepair, "       tavik --repair [--dry-run] -o OUT d88file...",
     "        tavik --repair [--dry-run] -o OUT D88ファイル..."},
    {Say::kVersionLine, "{0} {1}", "{0} {1}"},
    {Say::kTavikHelp,
     "Cuts the {0} files of the {1}-disk set, DRIVER and the MUS files, out of D88\n"
     "disk images into the current folder. Several D88 files are taken in the order\n"
     "given, as when a set is kept as one file a disk; - reads standard input.\n"
     "Every image of a disk is a copy of it: each sector is taken from its last\n"
     "whole, unflagged copy, unless the copies are different versions.\n"
     "  --put -o OUT  put the files of the current folder back into the images: OUT\n"
     "                is the new D88 file, or with several D88 files an existing\n"
     "                folder for their copies\n"
     "  --repair -o OUT  write copies whose last image of each disk holds the\n"
     "                sector copies chosen; OUT as with --put. With dumps straight\n"
     "                from the drive alone, OUT is one D88 file of the set\n"
     "  --dry-run     with --put or --repair, say what would be done, and write\n"
     "                nothing\n"
     "  -h, --help    show this text\n"
     "  --version     show the version\n"
     "Exit status:\n"
     "  0  every image was walked and every file of every disk found is whole (also\n"
     "     when no disk of the set was found)\n"
     "  1  a bad command line, or a D88 file that cannot be opened (with --put, also\n"
     "     one that is no regular file, or an OUT that is no file): nothing is\n"
     "     written\n"
     "  2  a file is incomplete or could not be written, or a D88 file could not be\n"
     "     opened again at its turn; with --put, a changed file was refused, a copy\n"
     "     not written, or the folder holds none of the set's files\n"
     "tavik-info d88file... tells what is in the files, and why a file would not be\n"
     "whole.\n",
     "{1}枚組のセットの{0}個のファイル (DRIVERとMUSファイル) を\n"
     "D88ディスクイメージから切り出し、カレントフォルダーに書き出します。\n"
     "複数のD88ファイルは、指定した順に1つずつたどります (1枚1ファイルで\n"
     "持っているセットのとき)。- は標準入力を読みます。\n"
     "同じディスクのイメージはすべてそのディスクのコピーです: セクタごとに、\n"
     "最後の、完全でエラーの印のないコピーを使います。版の異なるコピーは\n"
     "混ぜません。\n"
     "  --put -o OUT  カレントフォルダーのファイルをイメージに書き戻します: OUT は\n"
     "                新しいD88ファイル、複数のD88ファイルでは、それぞれの\n"
     "                コピーを置く既存のフォルダー\n"
     "  --repair -o OUT  入力のコピーを書き出し、その各ディスクの最後のイメージに\n"
     "                セクタごとに選んだコピーを収めます: OUT は --put と同じ。\n"
     "                ドライブから直接読んだダンプだけなら、OUT はセットの\n"
     "                D88ファイル1つです\n"
     "  --dry-run     --put か --repair と一緒に使い、することを示すだけで、\n"
     "                何も書き出しません\n"
     "  -h, --help    この説明を表示します\n"
     "  --version     バージョンを表示します\n"
     "終了ステータス:\n"
     "  0  すべてのイメージをたどり、見つかったディスクのファイルがすべて完全\n"
     "     (セットのディスクが1枚もないときも)\n"
     "  1  コマンドラインの誤りか、オープンできないD88ファイル (--put では、通常の\n"
     "     ファイルでないD88ファイルか、ファイルでないOUTも): 何も書き出しません\n"
     "  2  完全でないか書き込めなかったファイルがある、または順番が来た\n"
     "     D88ファイルをもう一度オープンできなかった。--put では、書き戻せない\n"
     "     ファイルか書き出せないコピーがある、またはフォルダーにセットのファイルが\n"
     "     1つもない\n"
     "tavik-info D88ファイル... は、ファイルの中身と、完全でないファイルの理由を\n"
     "示します。\n"},
    {Say::kInfoHelp,
     "Usage: tavik-info [--map] [--json] FILE.d88...\n"
     "Reports what is in D88 files (- is standard input), taken as one set in the\n"
     "order given, each walked on its own as tavik walks them, and why tavik would\n"
     "not cut all {0} files whole from them.\n"
     "  --map      draw a map of the sectors of every image\n"
     "  --json     write the report as one JSON document\n"
     "  -h, --help show this text\n"
     "  --version  show the version\n"
     "Exit status:\n"
     "  0  all {1} disks are there, and tavik would write all {0} files whole, none\n"
     "     flagged when imaged\n"
     "  1  a bad command line, a file that cannot be opened, or a report that\n"
     "     cannot be written\n"
     "  2  the files were read, but tavik would not write all {0} files whole and\n"
     "     unflagged\n",
     "使い方: tavik-info [--map] [--json] FILE.d88...\n"
     "D88ファイル (- は標準入力) の中身を、指定した順の1つのセットとして、\n"
     "tavik と同じように1つずつたどって示し、tavik が{0}個のファイルをすべて\n"
     "完全には切り出せない理由を示します。\n"
     "  --map      すべてのイメージのセクタのマップを描きます\n"
     "  --json     レポートを1つのJSON文書として書き出します\n"
     "  -h, --help この説明を表示します\n"
     "  --version  バージョンを表示します\n"
     "終了ステータス:\n"
     "  0  {1}枚のディスクがすべてそろい、tavik が{0}個のファイルをすべて完全に、\n"
     "     読み取り時のエラーの印なしで書き出せる\n"
     "  1  コマンドラインの誤り、オープンできないファイル、\n"
     "     または書き込めないレポート\n"
     "  2  ファイルは読めたが、tavik が{0}個のファイルのすべてを完全に、\n"
     "     エラーの印なしでは書き出せない\n"},
    // Putting files back: tavik --put
    {Say::kPutDisk, "Putting files back into {0}, {1}.", "{0}、{1}にファイルを書き戻します。"},
    {Say::kPutShorter,
     "{0} ({1}) is shorter than its planned {2}: it fills its sectors from the first, and the "
     "rest keep the bytes that tavik cuts.",
     "{0} ({1}) は本来の{2}より短いので、先頭のセクタから書き戻し、残りは tavik が切り出すバイトの"
     "ままにします。"},
    {Say::kPutLonger, "{0} ({1}) is longer than its planned {2}: it is not put back.",
     "{0} ({1}) は本来の{2}より長いので、書き戻しません。"},
    {Say::kPutSectorMissing,
     "{0} is not put back: its sector at track {1}, C {2} H {3} R {4} N {5} is missing.",
     "{0}は書き戻しません: トラック{1}、C {2} H {3} R {4} N {5}のセクタがありません。"},
    {Say::kPutSectorShort,
     "{0} is not put back: its sector at track {1}, C {2} H {3} R {4} N {5} holds {6} of {7} "
     "bytes.",
     "{0}は書き戻しません: トラック{1}、C {2} H {3} R {4} N {5}のセクタには{7}バイトのうち{6}"
     "バイトしかありません。"},
    {Say::kPutSectorShared,
     "{0} is not put back: its sector at track {1}, C {2} H {3} R {4} N {5} shares bytes with "
     "another planned sector, whose file would change too.",
     "{0}は書き戻しません: トラック{1}、C {2} H {3} R {4} N {5}のセクタは別のファイルのセクタと"
     "バイトを共有しているので、そのファイルも変わってしまいます。"},
    {Say::kPutCannotRead, "{0} cannot be read: {1}.", "{0}を読めません: {1}。"},
    {Say::kPutCannotRename, "{0} cannot be put in place: {1}.", "{0}を置き換えられません: {1}。"},
    {Say::kCommitPlaced, "These copies took their places before it: {0}.",
     "その前に置き換えたファイル: {0}。"},
    {Say::kCommitLeft, "These stay as they were: {0}.", "元のままのファイル: {0}。"},
    {Say::kPutWritten, "Written: {0}.", "書き出したファイル: {0}。"},
    {Say::kPutDryRun, "Nothing was written (--dry-run).", "何も書き出していません (--dry-run)。"},
    {Say::kPutNeedsOutput, "tavik: {0} needs -o OUT, the path of the new D88 file",
     "tavik: {0} には -o OUT (新しいD88ファイルのパス) が必要です"},
    {Say::kPutOutputIsInput, "tavik: {0} is one of the D88 files given: give -o another path",
     "tavik: {0}は指定したD88ファイルの1つです: -o には別のパスを指定してください"},
    {Say::kPutOutputNotFolder,
     "tavik: with several D88 files, -o must name an existing folder: {0}",
     "tavik: 複数のD88ファイルでは、-o には既存のフォルダーを指定してください: {0}"},
    {Say::kPutNoStandardInput,
     "tavik: {0} cannot take {1} (standard input): give the D88 files by name",
     "tavik: {0} には {1} (標準入力) を使えません: D88ファイルを名前で指定してください"},
    {Say::kPutFluxInput,
     "tavik: {0} is a dump straight from the drive, and {1} puts files back into D88 files "
     "only: make one of it first with {2}.",
     "tavik: {0}はドライブから直接読んだダンプで、{1} はD88ファイルにしかファイルを書き戻せません。"
     "先に {2} でD88ファイルを作ってください。"},
    {Say::kPutOnlyWithPut, "tavik: -o and --dry-run go with --put or --repair",
     "tavik: -o と --dry-run は --put か --repair と一緒に使います"},
    {Say::kPutSameName, "tavik: two D88 files are named {0}: their new copies would take one path",
     "tavik: 2つのD88ファイルの名前が{0}で、新しいコピーが同じパスになります"},
    {Say::kPutDryDisk, "Would put files back into {0}, {1}.",
     "{0}、{1}にファイルを書き戻すことになります。"},
    {Say::kPutDryShorter,
     "{0} ({1}) is shorter than its planned {2}: it would fill its sectors from the first, and "
     "the rest would keep the bytes that tavik cuts.",
     "{0} ({1}) は本来の{2}より短いので、先頭のセクタから書き戻し、残りは tavik が切り出すバイトの"
     "ままにすることになります。"},
    {Say::kPutDryLonger, "{0} ({1}) is longer than its planned {2}: it would not be put back.",
     "{0} ({1}) は本来の{2}より長いので、書き戻さないことになります。"},
    {Say::kPutDrySectorMissing,
     "{0} would not be put back: its sector at track {1}, C {2} H {3} R {4} N {5} is missing.",
     "{0}は書き戻さないことになります: トラック{1}、C {2} H {3} R {4} N {5}のセクタがありません。"},
    {Say::kPutDrySectorShort,
     "{0} would not be put back: its sector at track {1}, C {2} H {3} R {4} N {5} holds {6} of "
     "{7} bytes.",
     "{0}は書き戻さないことになります: トラック{1}、C {2} H {3} R {4} N {5}のセクタには{7}バイト"
     "のうち{6}バイトしかありません。"},
    {Say::kPutDrySectorShared,
     "{0} would not be put back: its sector at track {1}, C {2} H {3} R {4} N {5} shares bytes "
     "with another planned sector, whose file would change too.",
     "{0}は書き戻さないことになります: トラック{1}、C {2} H {3} R {4} N {5}のセクタは別のファイル"
     "のセクタとバイトを共有しているので、そのファイルも変わってしまいます。"},
    {Say::kPutSectorMeets,
     "{0} is not put back: its sector at track {1}, C {2} H {3} R {4} N {5} would write into "
     "{6}.",
     "{0}は書き戻しません: トラック{1}、C {2} H {3} R {4} N {5}のセクタに書くと、{6}に書き込んで"
     "しまいます。"},
    {Say::kPutDrySectorMeets,
     "{0} would not be put back: its sector at track {1}, C {2} H {3} R {4} N {5} would write "
     "into {6}.",
     "{0}は書き戻さないことになります: トラック{1}、C {2} H {3} R {4} N {5}のセクタに書くと、{6}"
     "に書き込んでしまいます。"},
    {Say::kMeetsImageHeader, "the header of image {0}", "イメージ{0}のヘッダー"},
    {Say::kMeetsSectorHeader,
     "the header of the sector at track {0}, C {1} H {2} R {3} N {4} of image {5}",
     "イメージ{5}のトラック{0}、C {1} H {2} R {3} N {4}のセクタのヘッダー"},
    {Say::kMeetsSectorData,
     "the data of the sector at track {0}, C {1} H {2} R {3} N {4} of image {5}",
     "イメージ{5}のトラック{0}、C {1} H {2} R {3} N {4}のセクタのデータ"},
    {Say::kMeetsPastSectorData, "bytes past its own data size of {0}",
     "そのセクタのデータサイズ{0}を超えるバイト"},
    {Say::kMeetsPastDiskSize, "bytes outside the disk size of image {0}",
     "イメージ{0}のディスクサイズの外のバイト"},
    {Say::kMeetsPastFileEnd, "bytes past the end of the file", "ファイルの終わりより後のバイト"},
    {Say::kPutNotRegular,
     "{0} is {1}, not a regular file: it is not put back, and what it leads to is not read.",
     "{0}は通常のファイルではなく{1}なので、書き戻さず、その先も読みません。"},
    {Say::kPutDryNotRegular,
     "{0} is {1}, not a regular file: it would not be put back, and what it leads to is not read.",
     "{0}は通常のファイルではなく{1}なので、書き戻さないことになり、その先も読みません。"},
    {Say::kKindLink, "a symbolic link", "シンボリックリンク"},
    {Say::kKindFifo, "a FIFO", "FIFO"},
    {Say::kKindSocket, "a socket", "ソケット"},
    {Say::kKindDevice, "a device", "デバイス"},
    {Say::kKindFolder, "a folder", "フォルダー"},
    {Say::kKindOther, "a special file", "特殊なファイル"},
    {Say::kPutCopyWithRefused,
     "Its copy is written all the same, with the sectors of the files refused as the image holds "
     "them.",
     "そのコピーは、書き戻せなかったファイルのセクタをイメージのままにして書き出しました。"},
    {Say::kPutDryCopyWithRefused,
     "Its copy would be written all the same, with the sectors of the files refused as the image "
     "holds them.",
     "そのコピーは、書き戻せないファイルのセクタをイメージのままにして書き出すことになります。"},
    {Say::kPutInputChanged, "{0} changed while it was read: its copy {1} is not written.",
     "{0}は読んでいる間に変わったので、そのコピー{1}は書き出しません。"},
    {Say::kPutNoneInFolder,
     "The folder {0} holds none of the set's files: nothing is put back, and nothing written.",
     "フォルダー{0}にはセットのファイルが1つもないので、何も書き戻さず、何も書き出しません。"},
    {Say::kPutDryNoneInFolder,
     "The folder {0} holds none of the set's files: nothing would be put back, or written.",
     "フォルダー{0}にはセットのファイルが1つもないので、何も書き戻さず、何も書き出さないことに"
     "なります。"},
    {Say::kPutInputNotRegular,
     "tavik: {0} is {1}, not a regular file: {2} takes only D88 files that are regular files",
     "tavik: {0}は通常のファイルではなく{1}です: {2} は通常のファイルのD88ファイルだけを"
     "受け付けます"},
    {Say::kPutInputTooLarge, "tavik: {0} holds {1}, more than the {2} that a D88 file can hold",
     "tavik: {0}は{1}あり、D88ファイルの上限の{2}を超えています"},
    {Say::kPutOutputNotFile,
     "tavik: {0} is {1}: -o names a regular file, a symbolic link or a new name for the copy",
     "tavik: {0}は{1}です: -o にはコピーのための通常のファイル、シンボリックリンク、新しい名前の"
     "どれかを指定してください"},
    {Say::kPutOutputTwice, "tavik: -o is given twice: give one OUT",
     "tavik: -o が2回指定されています: OUT は1つだけ指定してください"},
    {Say::kPutOutputStandard,
     "tavik: {0} cannot write to - (standard output): give -o the path of the new D88 file",
     "tavik: {0} は - (標準出力) に書き出せません: -o には新しいD88ファイルのパスを指定して"
     "ください"},
    {Say::kPutOutputSetFile,
     "tavik: {0} in the current folder is the name of one of the set's files: give -o another "
     "path",
     "tavik: カレントフォルダーの{0}はセットのファイルの名前です: -o "
     "には別のパスを指定してください"},
    {Say::kPutClosingPutBack, "Put back: {0}.", "書き戻したファイル: {0}。"},
    {Say::kPutClosingDryPutBack, "Would be put back: {0}.", "書き戻すことになるファイル: {0}。"},
    {Say::kPutClosingShortened, "Put back shorter than planned: {0}.",
     "本来より短いまま書き戻したファイル: {0}。"},
    {Say::kPutClosingDryShortened, "Would be put back shorter than planned: {0}.",
     "本来より短いまま書き戻すことになるファイル: {0}。"},
    {Say::kPutClosingRefused, "Refused: {0}.", "書き戻せなかったファイル: {0}。"},
    {Say::kPutClosingDryRefused, "Would be refused: {0}.", "書き戻せないことになるファイル: {0}。"},
    {Say::kPutClosingUnchanged, "Unchanged: {0}.", "変更なし: {0}。"},
    {Say::kPutClosingAbsent, "Absent from the folder: {0}.", "フォルダーにないファイル: {0}。"},
    {Say::kPutFileCount, "{0} files", "{0}個のファイル"},
    {Say::kPutSectorLaid,
     "{0}: its sector at track {1}, C {2} H {3} R {4} N {5} is missing or short in the image: it "
     "is added whole to its track, which is laid anew.",
     "{0}: トラック{1}、C {2} H {3} R {4} N {5}のセクタはイメージで欠けているか不足しているので、"
     "トラックを並べ直してセクタを完全な形で加えます。"},
    {Say::kPutDrySectorLaid,
     "{0}: its sector at track {1}, C {2} H {3} R {4} N {5} is missing or short in the image: it "
     "would be added whole to its track, which would be laid anew.",
     "{0}: トラック{1}、C {2} H {3} R {4} N {5}のセクタはイメージで欠けているか不足しているので、"
     "トラックを並べ直してセクタを完全な形で加えることになります。"},
};

namespace {

// The table stands in the order of Say, so that a sentence is found by its name alone.
constexpr bool inOrder() {
  // The loop runs to kCount and not to the length of the table, so that a table with too few rows
  // is caught as well. Reading past the end of an array is not allowed in a constant expression,
  // so the static_assert below then fails to compile instead of reading stray memory.
  for (int i = 0; i < static_cast<int>(Say::kCount); ++i) {
    // A row left out, doubled or moved shifts a name away from its index. If the rows at 4 and 5
    // changed places, row 4 would carry the value 5 and the check would end there. The values of
    // Say have to count up from 0 without gaps for this to hold.
    if (static_cast<int>(kCatalogue[i].name) != i) return false;
  }
  return true;
}
// The compiler runs the check, so it costs nothing at run time and a misplaced row cannot show up
// as the wrong sentence. It compares names only: whether the two wordings of a row mean the same,
// or use the same placeholders, is left to whoever edits the table.
static_assert(inOrder(), "kCatalogue must list the sentences in the order of Say");

}  // namespace

// Gives the wording as it stands in the table, with its placeholders unfilled; fill starts from
// it. The pointer leads to a string literal, so it stays valid for the whole run and must not be
// freed or written through.
const char* textOf(Say sentence, Language language) {
  // The value of the name is the row number, which the static_assert above guarantees. The index
  // is not tested here, so the argument has to be the name of a real sentence; kCount only marks
  // the end of the names.
  const Sentence& entry = kCatalogue[static_cast<int>(sentence)];
  // Japanese is the only language tested for, so a language added later would read the English
  // wording until it gets a column and a test of its own.
  return language == Language::kJapanese ? entry.ja : entry.en;
}

// Goes through the wording once: it copies the plain text up to a placeholder, appends the piece,
// and carries on behind it. For kSectorRange, "R {0}-{1}", the pieces "1" and "8" give "R 1-8".
// The pieces are only views, but their characters are copied into the result before the return, so
// temporaries made by std::to_string inside the call live long enough. A piece that no placeholder
// names is left out without a word.
std::string fill(Say sentence, Language language, std::initializer_list<std::string_view> pieces) {
  const char* at = textOf(sentence, language);
  std::size_t size = std::strlen(at);
  // The sum is an estimate that saves reallocations, not a limit. It counts the characters of the
  // placeholders too, which are not copied, but counts a piece once however often it is used.
  // kPageZipTooManyEntries uses {1} twice, so with a long piece the text could outgrow the
  // estimate, and std::string then grows by itself.
  for (const std::string_view piece : pieces) size += piece.size();
  std::string text;
  text.reserve(size);
  // The text between placeholders is copied a run at a time.
  const char* run = at;
  // The search walks the wording and never the text being built, so braces inside a piece are not
  // filled in turn: a file named "{1}.d88" comes out under just that name. It looks at single
  // bytes, which suits Japanese text in UTF-8, where no byte of a multi-byte character has the
  // value of '{'. In an encoding without that property it could stop in the middle of a character.
  while ((at = std::strchr(at, '{')) != nullptr) {
    // "{N}" with one digit N that names a piece; any other brace stands as it is.
    const std::size_t index = static_cast<std::size_t>(at[1] - '0');
    // The order of the tests matters at the end of the wording. When '{' is its last character,
    // at[1] is the terminating null, which is no digit, so at[2] beyond it is never read. The
    // index computed above is then a huge unsigned number, but it is not used either. The last
    // test leaves a placeholder without a piece as it is: with two pieces, "{2}" stays "{2}". Two
    // digits never match, since "{10}" has '0' where '}' is wanted, so a sentence can name ten
    // pieces at most, {0} to {9}.
    if (at[1] >= '0' && at[1] <= '9' && at[2] == '}' && index < pieces.size()) {
      // run marks the first character not yet copied, so this appends the plain text between the
      // previous placeholder and this one. Its length is 0 when two placeholders touch, as
      // "{1}{0}" do in the Japanese kPageTitle, and nothing is appended then.
      text.append(run, static_cast<std::size_t>(at - run));
      // std::initializer_list has no index operator, so the piece is reached from begin(). The
      // test above has already shown that the index is below the number of pieces.
      text += pieces.begin()[index];
      // Steps over the three characters of "{N}". run has to follow at once, or the placeholder
      // itself would be copied with the next stretch of plain text.
      at += 3;
      run = at;
    } else {
      // Only the search moves on, by one character, so that it does not find the same brace for
      // ever. run stays where it is, and the brace is copied later with the text around it.
      ++at;
    }
  }
  // Appends what follows the last placeholder, up to the terminating null. at is null by now,
  // which is one reason why run is a pointer of its own. A wording without placeholders is copied
  // whole here, and one that ends in a placeholder adds an empty string.
  text += run;
  return text;
}

namespace {

// Ties a sentence to the one language in which keptLine gives it. The wording itself stays in the
// catalogue, so it is written down in one place only.
struct KeptLine {
  Say name;
  Language language;
};

// The usage lines are fixed in English and the lines of the cut in Japanese. kCutNoDisk is not
// among them in spite of its name, so keptLine does not treat it as fixed. The Japanese wordings
// listed here end in an ASCII full stop, where other sentences of the catalogue end in "。". As
// scripts match the lines of the cut, changing that mark, or the language given here, changes what
// those scripts see. The order of the rows has no meaning, but a sentence should stand here once,
// as only its first row is found.
constexpr KeptLine kKeptLines[] = {
    {Say::kUsageCut, Language::kEnglish},
    {Say::kUsagePut, Language::kEnglish},
    {Say::kUsageRepair, Language::kEnglish},
    {Say::kCutGameDisk, Language::kJapanese},
    {Say::kCutDataDisk, Language::kJapanese},
    {Say::kCutProgramDisk, Language::kJapanese},
    {Say::kCutOpenFailed, Language::kJapanese},
    {Say::kCutOpenFailedPath, Language::kJapanese},
    {Say::kCutOpenFailedReason, Language::kJapanese},
    {Say::kCutSpoolFailed, Language::kJapanese},
    {Say::kCutShortRead, Language::kJapanese},
    {Say::kCutCannotCreate, Language::kJapanese},
    {Say::kCutCannotWrite, Language::kJapanese},
};

// Looks through the table from the top, which is enough for so few rows. The pointer leads into
// the constant table and stays valid; it is null for a sentence whose language is not fixed, and
// both functions that call this test for that.
const KeptLine* keptLineOf(Say sentence) {
  for (const KeptLine& line : kKeptLines) {
    if (line.name == sentence) return &line;
  }
  return nullptr;
}

}  // namespace

// Takes no language, because the table decides it. With the piece "2", kCutDataDisk gives
// "ディスク2からファイルを切り出します.", while kUsageCut gives its English wording. The pieces are numbered and
// filled in as they are in fill.
std::string keptLine(Say sentence, std::initializer_list<std::string_view> pieces) {
  const KeptLine* line = keptLineOf(sentence);
  // The null test has to come before the language is read. A sentence outside the table is no
  // error and comes out in English, so the result alone does not tell whether the sentence was a
  // kept one; isKeptLine answers that.
  return fill(sentence, line != nullptr ? line->language : Language::kEnglish, pieces);
}

// Asks the same lookup as keptLine, so the two cannot disagree on which sentences have a fixed
// language. Adding or removing a row of kKeptLines changes both at once.
bool isKeptLine(Say sentence) {
  return keptLineOf(sentence) != nullptr;
}

// Chooses between the two forms of a counted noun, such as kByte and kBytes or kPageFile and
// kPageFiles. Only exactly 1 takes the first form, so 0 gives "0 bytes", 1 gives "1 byte" and 2
// gives "2 bytes". The number is written without separators; digitGroups is the function that adds
// them.
std::string counted(long long count, Say one, Say many, Language language) {
  // The form for one is filled without pieces, so its wording has to spell out the number itself:
  // a "{0}" in it would be shown as it stands. The form for many gets the count as {0} and nothing
  // else, so it cannot use a second placeholder.
  return count == 1 ? fill(one, language) : fill(many, language, {std::to_string(count)});
}

// Joins the items in the order given, with the separator of the language: "A", "B" and "C" become
// "A, B, C" in English and "A、B、C" in Japanese. No word such as "and" is put before the last one.
// An empty vector gives an empty string, so a caller that sets the list into a sentence has to
// deal with that case first if it should read differently.
std::string commaList(const std::vector<std::string>& items, Language language) {
  std::string list;
  for (const std::string& item : items) {
    // The separator goes in front of an item and not behind it, so none is left over at the end.
    // The test looks at the text built so far and not at the position, which means that the first
    // item gets no separator as long as nothing has been written.
    if (!list.empty()) list += fill(Say::kListComma, language);
    list += item;
  }
  return list;
}

// Names a disk without an article, as for a heading or a list; the catalogue has kTheGameDisk and
// kTheProgramDisk for running text, and these are not used here. The kind of the disk comes from
// diskKindOf, so this function keeps no disk numbers of its own. Only the title of a data disk
// shows the id.
std::string diskTitle(int diskId, Language language) {
  switch (diskKindOf(diskId)) {
    case DiskKind::kGame:
      return fill(Say::kGameDisk, language);
    case DiskKind::kProgram:
      return fill(Say::kProgramDisk, language);
    // Both kinds leave the switch for the numbered title below. They are listed by name, without a
    // default, so that a compiler that warns about unhandled enumerators points here when DiskKind
    // gains one.
    case DiskKind::kData:
    case DiskKind::kNone:
      break;
  }
  // An id of 3 with either of the two kinds above reads "data disk 3" in English and "ディスク3" in
  // Japanese. An id of kind kNone thus still gets a title that shows its number, and the function
  // never returns an empty string.
  return fill(Say::kDataDisk, language, {std::to_string(diskId)});
}

// Writes a small count as an English word, for phrases such as "five-disk set" in the help texts,
// and falls back to digits otherwise. In English 4 gives "four" and 11 gives "11"; in Japanese 4
// gives "4", which suits wordings such as "{1}枚組", where the counter follows the digit.
std::string countWord(int count, Language language) {
  // The words have to stay in counting order from one without a gap, since the position in the
  // array is the only link between a word and its number.
  static constexpr const char* kEnglishWords[] = {"one", "two",   "three", "four", "five",
                                                  "six", "seven", "eight", "nine", "ten"};
  // Taken from the array itself, so the upper limit in the test below follows by itself when a
  // word is added.
  constexpr int kWords = static_cast<int>(sizeof kEnglishWords / sizeof kEnglishWords[0]);
  // Keeps the index below within the array. Zero and negative counts fail the second test and come
  // out in digits, as does a count above the last word.
  if (language == Language::kEnglish && count >= 1 && count <= kWords) {
    // The array starts at "one" with index 0, so the index is one less than the count: 10 reads
    // element 9, "ten", the last.
    return kEnglishWords[count - 1];
  }
  return std::to_string(count);
}

// Puts a comma between groups of three digits, the same in both languages, as it takes none:
// 1234567 becomes "1,234,567", and 999 stays "999". It works on the written number and never
// negates the value, so even the smallest long long, which has no positive counterpart, goes
// through like the rest.
std::string digitGroups(long long value) {
  std::string digits = std::to_string(value);
  // The position of the first digit, behind a minus sign if there is one. Without it, -123456
  // would get a comma straight after the sign and read "-,123,456". Reading digits[0] needs no
  // test, since std::to_string gives at least one character.
  const std::size_t first = digits[0] == '-' ? 1 : 0;
  // Works from the right, so an inserted comma only moves characters already dealt with. For
  // "1234567", at is 7 and the comma goes in at 4; then at is 4 and the next goes in at 1; at 1
  // the loop ends. The strict comparison keeps a full first group free of a leading comma:
  // "123456" gets its comma at 3, and 3 is not more than 3. It also keeps the unsigned at from
  // dropping below zero.
  for (std::size_t at = digits.size(); at > first + 3; at -= 3) digits.insert(at - 3, ",");
  return digits;
}

// The usage sentences carry no line break of their own, so one is added after each of them, while
// kTavikHelp brings its own, also at the end. The usage lines go through fill here and not
// keptLine, so in the help they follow the language asked for, although keptLine gives the same
// sentences in English.
std::string tavikHelp(Language language) {
  return fill(Say::kUsageCut, language) + "\n" + fill(Say::kUsagePut, language) + "\n" +
         fill(Say::kUsageRepair, language) + "\n" +
         fill(Say::kTavikHelp, language,
              {std::to_string(kSetFileCount), countWord(kDiskCount, language)});
}

// Words the reason why a file gives no image. Two arguments belong to one reason each: archive is
// read only for kArchive, badDiskSize only for kBadFirstDiskSize, and for the other reasons their
// values have no effect. With kArchive, archive must point to a null-terminated name, because it
// is turned into a std::string_view, which measures it and cannot take a null pointer. The advice
// for an archive is kNoteArchive, which speaks of giving the files to tavik; the wording for the
// page, kPageNoteArchive, is not chosen here.
std::string noImageText(NoImage why, const char* archive, std::int32_t badDiskSize,
                        Language language) {
  // Two of the reasons quote this size, and taking it from kImageHeaderSize keeps the sentences in
  // step with the constant. It is a named string because the pieces are only views: it has to
  // outlive the calls to fill.
  const std::string header = std::to_string(kImageHeaderSize);
  // Each reason with a sentence of its own returns from the switch; what leaves it gets the
  // general sentence at the end. There is no default, so a compiler that warns about unhandled
  // enumerators can point out a new reason.
  switch (why) {
    case NoImage::kEmpty:
      return fill(Say::kNoteEmpty, language);
    case NoImage::kArchive:
      return fill(Say::kNoteArchive, language, {archive});
    case NoImage::kShorterThanHeader:
      // The header size is {0} in this sentence but {1} in the next, where the size found in the
      // file comes first. The order of the pieces follows the wording, so the two calls cannot be
      // made alike.
      return fill(Say::kNoteShorterThanHeader, language, {header});
    case NoImage::kBadFirstDiskSize:
      // badDiskSize is signed and written as it is, so a size of -1 is shown as "-1" and not as a
      // large positive number. The digits are not grouped.
      return fill(Say::kNoteBadFirstDiskSize, language, {std::to_string(badDiskSize), header});
    case NoImage::kNotD88File:
      break;
  }
  // Reached for kNotD88File, and also for a value of why that the switch does not list, so the
  // caller gets a sentence and not an empty string in either case.
  return fill(Say::kNoteNotD88File, language);
}

// Unlike tavikHelp, this needs no usage lines put in front: kInfoHelp begins with its own and
// already holds its line breaks. The usage line is therefore translated along with the rest.
std::string infoHelp(Language language) {
  // The pieces stand in the order that kInfoHelp and kTavikHelp share: {0} is the number of files,
  // {1} the number of disks. kPageIntro numbers the two the other way round, so this list cannot
  // simply be reused for it. kInfoHelp names {0} three times in each language, and fill puts the
  // same piece in each time. The disk count goes through countWord, so up to ten it is a word in
  // the English text and a digit in the Japanese.
  return fill(Say::kInfoHelp, language,
              {std::to_string(kSetFileCount), countWord(kDiskCount, language)});
}
