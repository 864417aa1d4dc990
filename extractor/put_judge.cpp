#include <algorithm>

#include "catalogue.h"
#include "d88_sector_source.h"
#include "input_set.h"
#include "put_parts.h"
#include "text.h"

namespace {

// The verdict as far as the folder's file tells: absent, refused (no regular file, unreadable,
// longer than planned) or unchanged. False when the file is to be put back.
bool judgedByItself(const PutWords& words, const SetAssembly& assembly, const LocalFile& local,
                    int setIndex, FilePut* put) {
  const FileCut& cut = put->cut;
  put->verdict = Verdict::kRefused;
  switch (local.read) {
    case LocalRead::kAbsent:
      put->verdict = Verdict::kAbsent;
      return true;
    case LocalRead::kNotRegular:
      put->line = fill(words.tense(Say::kPutNotRegular, Say::kPutDryNotRegular), words.language,
                       {cut.name, nodeKindWords(local.kind, words.language)});
      return true;
    case LocalRead::kFailed:
      put->line = fill(Say::kPutCannotRead, words.language,
                       {cut.name, systemReason(local.error, words.language)});
      return true;
    case LocalRead::kRead:
      break;
  }
  if (local.size > cut.size) {
    put->line = fill(words.tense(Say::kPutLonger, Say::kPutDryLonger), words.language,
                     {cut.name, counted(local.size, Say::kByte, Say::kBytes, words.language),
                      counted(cut.size, Say::kByte, Say::kBytes, words.language)});
    return true;
  }
  // What tavik would cut from all the inputs: a file that is just that is left as it is.
  const std::uint8_t* current = assembly.bytesOf(setIndex);
  if (local.size == cut.size && std::equal(local.bytes.begin(), local.bytes.end(), current)) {
    put->verdict = Verdict::kUnchanged;
    return true;
  }
  return false;
}

// How one planned sector takes its bytes: written over the image's whole copy, its flags
// cleared; or, missing or short, laid anew with its track. False, put->line saying why, when the
// file is refused.
bool planSector(const PutWords& words, const SectorMap& map, const PlannedSector& sector,
                std::vector<std::uint8_t> data, FilePut* put) {
  const FileCut& cut = put->cut;
  const std::string track = number(sector.at.track), c = number(sector.at.c),
                    h = number(sector.at.h), r = number(sector.at.r), n = number(cut.n);
  std::string refusal;
  if (!sector.found) {
    refusal = fill(words.tense(Say::kPutSectorMissing, Say::kPutDrySectorMissing), words.language,
                   {cut.name, track, c, h, r, n});
  } else if (sector.bytes < sector.needed) {
    refusal = fill(words.tense(Say::kPutSectorShort, Say::kPutDrySectorShort), words.language,
                   {cut.name, track, c, h, r, n, number(sector.bytes), number(sector.needed)});
  }
  if (sector.found && map.shared(sector)) {
    put->line = fill(words.tense(Say::kPutSectorShared, Say::kPutDrySectorShared), words.language,
                     {cut.name, track, c, h, r, n});
    return false;
  }
  if (!refusal.empty()) {
    // The page changes bytes in place only: a sector that is not there whole is refused, with
    // the way to put it back all the same.
    if (words.inPlace) {
      put->line = fill(Say::kPagePutLaidByTavik, words.language, {refusal});
      return false;
    }
    // The track is laid anew with the whole sector, once every check has passed.
    if (put->refusal.empty()) put->refusal = refusal;
    put->laid.push_back({&sector, std::move(data)});
    put->laidLines.push_back(fill(words.tense(Say::kPutSectorLaid, Say::kPutDrySectorLaid),
                                  words.language, {cut.name, track, c, h, r, n}));
    return true;
  }
  put->writes.push_back({{sector.header.dataOffset, std::move(data)}, &sector, false});
  if (isFlagged(sector.header)) {
    static_assert(SectorHeader::Status::kOffset == SectorHeader::Deleted::kEnd,
                  "mark and status adjoin");
    put->writes.push_back(
        {{sector.header.dataOffset - kSectorHeaderSize + SectorHeader::Deleted::kOffset,
          std::vector<std::uint8_t>(2, 0)},
         &sector,
         true});
  }
  return true;
}

}  // namespace

FilePut judgeFile(const PutWords& words, const SectorMap& map, const SetAssembly& assembly,
                  const LocalFile& local, const FileCut& cut, int setIndex,
                  const std::vector<PlannedSector>& sectors) {
  FilePut put;
  put.cut = cut;
  if (judgedByItself(words, assembly, local, setIndex, &put)) return put;
  // Every planned sector is written: the folder's bytes, past a shorter file's end what the cut
  // gives now, unflagged, so that the image the set takes last gives the file whatever the
  // other copies hold. Each must stand whole in the image, and be the file's alone.
  const std::uint8_t* current = assembly.bytesOf(setIndex);
  put.bytes.assign(current, current + cut.size);
  std::copy(local.bytes.begin(), local.bytes.end(), put.bytes.begin());
  std::int64_t done = 0;
  for (const PlannedSector& sector : sectors) {
    const std::int64_t start = done;
    done += sector.needed;
    // Past a shorter file's end a sector that no copy holds stays missing, as the cut gives it.
    if (!sector.found && start >= local.size && !assembly.anyCopyHolds(setIndex, sector.index)) {
      continue;
    }
    put.sectorsWritten.push_back(sector.index);
    if (!planSector(words, map, sector,
                    std::vector<std::uint8_t>(put.bytes.begin() + start,
                                              put.bytes.begin() + start + sector.needed),
                    &put)) {
      return put;
    }
  }
  put.verdict = Verdict::kPut;
  if (local.size < cut.size) {
    put.shortened = true;
    put.line = fill(words.tense(Say::kPutShorter, Say::kPutDryShorter), words.language,
                    {cut.name, counted(local.size, Say::kByte, Say::kBytes, words.language),
                     counted(cut.size, Say::kByte, Say::kBytes, words.language)});
  }
  return put;
}

std::string meetsLine(const PutWords& words, const FileCut& cut, const PlannedSector& sector,
                      const SectorWrite& write, const WriteCheck& check) {
  std::string what;
  const SectorHeader& met = check.met;
  switch (check.clash) {
    case WriteClash::kNone:
      break;
    case WriteClash::kPastSectorData:
      what = fill(Say::kMeetsPastSectorData, words.language,
                  {counted(write.sector.dataSize, Say::kByte, Say::kBytes, words.language)});
      break;
    case WriteClash::kPastDiskSize:
      what = fill(Say::kMeetsPastDiskSize, words.language, {number(check.image)});
      break;
    case WriteClash::kPastFileEnd:
      what = fill(Say::kMeetsPastFileEnd, words.language);
      break;
    case WriteClash::kImageHeader:
      what = fill(Say::kMeetsImageHeader, words.language, {number(check.image)});
      break;
    case WriteClash::kSectorHeader:
    case WriteClash::kSectorData:
      what = fill(check.clash == WriteClash::kSectorHeader ? Say::kMeetsSectorHeader
                                                           : Say::kMeetsSectorData,
                  words.language,
                  {number(check.track), number(met.c), number(met.h), number(met.r), number(met.n),
                   number(check.image)});
      break;
  }
  const RunPosition& at = sector.at;
  return fill(
      words.tense(Say::kPutSectorMeets, Say::kPutDrySectorMeets), words.language,
      {cut.name, number(at.track), number(at.c), number(at.h), number(at.r), number(cut.n), what});
}
