/*
 * Opens a disk image of any supported kind and answers what copies of a sector it holds, one slot
 * per revolution. An open call settles the kind and, for a set of KryoFlux streams, the stepping
 * between drive tracks and cylinders; the later reads depend on both. From there a place goes
 * through readTrack, which takes sector records as they are or decodes flux, and the result is
 * kept in a cache keyed by cylinder and head. The cached sectors are then spread over revolutions
 * and graded, and the free functions choose one copy or vote a new one from several. Early
 * stopping may leave a partial track in the cache, which serves a request only if it already
 * yields a whole copy.
 */
#include "flux_image.h"

#include <algorithm>
#include <array>

#include "flux_decoder.h"
#include "hfe_reader.h"
#include "imd_reader.h"
#include "paths.h"
#include "raw_sector_image.h"
#include "scp_reader.h"
#include "sector_track.h"

namespace {

// All four ID fields must match, so the same R under another size code is a different sector.
bool sameId(const DecodedSector& sector, const SectorId& id) {
  return sector.c == id.c && sector.h == id.h && sector.r == id.r && sector.n == id.n;
}

// A sector image records no CRC bytes: its whole records are whole without them.
FluxSectorCopy copyOf(const DecodedSector& sector, TrackEncoding encoding, bool flux) {
  FluxSectorCopy copy;
  copy.revolution = sector.revolution;
  copy.encoding = encoding;
  // With no good ID or no data field, only the revolution and encoding are filled in and the state
  // keeps its default.
  if (!sector.idCrcGood || !sector.hasData) return copy;
  copy.deleted = sector.deleted;
  copy.dataCrcGood = sector.dataCrcGood;
  copy.crcRead = sector.dataCrcRead;
  copy.dataCrc = sector.dataCrc;
  copy.data = sector.data;
  // The size code doubles 128 bytes N times: N = 2 gives 512, and the cap at 7 gives 16384,
  // matching how the decoder reads larger codes.
  const std::size_t size = std::size_t{128} << std::min<int>(sector.n, 7);
  // Length is tested before the CRC, so a field cut off early is short rather than flagged. In
  // flux, a field whose CRC bytes were not read is short too, even if all its data bytes are
  // there.
  if (sector.data.size() < size || (flux && !sector.dataCrcRead)) {
    copy.state = FluxCopyState::kShort;
  } else if (!sector.dataCrcGood) {
    copy.state = FluxCopyState::kFlagged;
    copy.status = kBadDataCrcStatus;
  } else {
    // A deleted mark flags the copy even under a good CRC, but leaves the status alone; only the
    // bad CRC above sets it.
    copy.state = sector.deleted ? FluxCopyState::kFlagged : FluxCopyState::kWhole;
  }
  return copy;
}

// Every sector whose ID was read has a whole copy, and one was.
bool everyIdWhole(const std::vector<DecodedSector>& sectors) {
  // The two vectors run in parallel: whole[i] belongs to ids[i]. The pointers refer into the
  // caller's sectors and last only for this call.
  std::vector<const DecodedSector*> ids;
  std::vector<bool> whole;
  for (const DecodedSector& sector : sectors) {
    if (!sector.idCrcGood) continue;
    // The encoding does not affect the state, so any value does here. The flux flag is true
    // because this test is given only to the flux decoder.
    const bool good = copyOf(sector, TrackEncoding::kUnknown, true).state == FluxCopyState::kWhole;
    const auto same = std::find_if(ids.begin(), ids.end(), [&](const DecodedSector* other) {
      return other->c == sector.c && other->h == sector.h && other->r == sector.r &&
             other->n == sector.n;
    });
    if (same == ids.end()) {
      ids.push_back(&sector);
      whole.push_back(good);
    } else if (good) {
      // One good copy settles an ID for good: bad in revolution 0 and whole in revolution 1 counts
      // as whole, and a later bad copy does not undo it.
      whole[static_cast<std::size_t>(same - ids.begin())] = true;
    }
  }
  // all_of is true for an empty list, so the first test keeps the decoder from stopping after a
  // revolution with no good ID. A deleted sector is flagged, never whole, so a track holding one
  // is decoded to its end.
  return !ids.empty() && std::all_of(whole.begin(), whole.end(), [](bool w) { return w; });
}

// Rank of a copy within one dump: lower is better.
int rank(FluxCopyState state) {
  switch (state) {
    case FluxCopyState::kWhole:
      return 0;
    case FluxCopyState::kFlagged:
      return 1;
    case FluxCopyState::kShort:
      return 2;
    case FluxCopyState::kMissing:
      return 3;
  }
  return 3;
}

// The byte most often given, ties to the one given last, kept as the votes come in.
class ByteVote {
 public:
  void add(std::uint8_t value) {
    // The >= is what gives ties to the later value: after 5, 7 the winner is 7, and another 5
    // makes it 5 again. With no votes the winner is 0.
    if (++counts_[value] >= counts_[winner_]) winner_ = value;
  }
  std::uint8_t winner() const { return winner_; }

 private:
  std::array<int, 256> counts_ = {};
  std::uint8_t winner_ = 0;
};

}  // namespace

// Picks the best-ranked copy by its index in the list, and counts the good CRCs on the way. The
// chosen index stays negative when all copies are missing, which callers must test before
// indexing.
CopyChoice chooseCopy(const std::vector<FluxSectorCopy>& copies) {
  CopyChoice choice;
  choice.copies = static_cast<int>(copies.size());
  const FluxSectorCopy* firstGood = nullptr;
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const FluxSectorCopy& copy = copies[i];
    if (copy.state != FluxCopyState::kMissing && copy.dataCrcGood) {
      ++choice.goodCrc;
      if (firstGood == nullptr) {
        // Comparing with the first good copy is enough: if all of them equal it, they equal each
        // other. Two good CRCs over different bytes mark the sector unstable.
        firstGood = &copy;
      } else if (copy.data != firstGood->data) {
        choice.unstable = true;
      }
    }
    if (copy.state == FluxCopyState::kMissing) continue;
    // The strict comparison keeps the earliest of equals: short, whole, whole chooses index 1.
    if (choice.chosen < 0 || rank(copy.state) < rank(copies[choice.chosen].state)) {
      choice.chosen = static_cast<int>(i);
    }
  }
  return choice;
}

// Builds a sector that no single read need have given, voting each byte, the mark and the CRC
// separately. The CRC is then computed afresh over the result, so crcGood speaks for the mixture
// and not for any one copy.
VotedSector voteCopies(const std::vector<FluxSectorCopy>& copies) {
  VotedSector voted;
  std::size_t longest = 0;
  for (const FluxSectorCopy& copy : copies) {
    if (copy.state != FluxCopyState::kMissing) longest = std::max(longest, copy.data.size());
  }
  voted.data.resize(longest);
  // One offset at a time keeps the counts to one table; the copies are read once for each.
  for (std::size_t at = 0; at < longest; ++at) {
    ByteVote vote;
    for (const FluxSectorCopy& copy : copies) {
      // A short copy votes only at the offsets it reaches, so the tail is decided by the longer
      // ones.
      if (copy.state != FluxCopyState::kMissing && at < copy.data.size()) vote.add(copy.data[at]);
    }
    voted.data[at] = vote.winner();
  }
  ByteVote mark;
  ByteVote crcHigh;
  ByteVote crcLow;
  int crcVoters = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  for (const FluxSectorCopy& copy : copies) {
    if (copy.state == FluxCopyState::kMissing) continue;
    ++voted.voters;
    mark.add(copy.deleted ? 1 : 0);
    // A CRC covers the whole field, so one from a copy of another length says nothing about a
    // field of the longest length. Such a copy has still voted on the bytes and the mark.
    if (!copy.crcRead || copy.data.size() != longest) continue;
    ++crcVoters;
    // The two CRC bytes are voted apart, like data bytes: 12CD, 12AB, 34AB give 12 and AB, hence
    // 12AB.
    crcHigh.add(static_cast<std::uint8_t>(copy.dataCrc >> 8));
    crcLow.add(static_cast<std::uint8_t>(copy.dataCrc));
    encoding = copy.encoding;
  }
  voted.deleted = voted.voters > 0 && mark.winner() == 1;
  if (crcVoters > 0 && longest > 0) {
    const std::uint16_t crc = static_cast<std::uint16_t>(crcHigh.winner() << 8 | crcLow.winner());
    // The voted mark goes into the calculation, since the CRC covers the mark as well as the data.
    voted.crcGood = dataFieldCrc(encoding, voted.deleted, voted.data.data(), longest) == crc;
  }
  return voted;
}

std::vector<int> cylindersToReRead(const std::vector<TrackPlace>& tracks) {
  // Cylinder 0 is in the list from the start, so it is returned even when no tracks are given.
  std::vector<int> cylinders{0};
  for (const TrackPlace& place : tracks) cylinders.push_back(place.cylinder);
  std::sort(cylinders.begin(), cylinders.end());
  // unique removes only neighbouring duplicates, so the sort must come first. Both heads of a
  // cylinder give one entry.
  cylinders.erase(std::unique(cylinders.begin(), cylinders.end()), cylinders.end());
  return cylinders;
}

// Turns 5, 1, 2, 3, 3 into "1-3,5"; an empty list gives an empty text. The list is taken by value,
// so sorting it leaves the caller's own order alone.
std::string formatRanges(std::vector<int> numbers) {
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  std::string text;
  // The loop has no step of its own: i jumps past each run once it is written.
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t last = i;
    while (last + 1 < numbers.size() && numbers[last + 1] == numbers[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(numbers[i]);
    if (last > i) text += '-' + std::to_string(numbers[last]);
    i = last + 1;
  }
  return text;
}

// Defined here so that users of the class need not see the readers' types.
struct FluxImage::Readers {
  ScpReader scp;
  HfeReader hfe;
  ImdReader imd;
  RawSectorImage raw;
};

FluxImage::FluxImage() : readers_(std::make_unique<Readers>()) {}
// Must stay below the definition of Readers: destroying the unique_ptr needs the complete type.
FluxImage::~FluxImage() = default;

// Returns to the unopened state, but leaves the settings sumChecksum_ and stopEarly_ as they are.
// The owned file goes last, after the readers and the source pointer that may refer to it.
void FluxImage::close() {
  *readers_ = Readers();
  decoded_.clear();
  streams_.clear();
  notes_ = ReadNotes();
  stepping_ = DriveStepping::kOneToOne;
  kind_ = ImageKind::kUnknown;
  source_ = nullptr;
  file_.reset();
}

// Keeps the address of the source, not a copy. A KryoFlux stream falls to the default case and
// fails here, because its track and head must come from outside; openKryoFlux takes those.
bool FluxImage::open(ByteSource& source) {
  close();
  source_ = &source;
  kind_ = detectImageKind(source);
  bool opened = false;
  switch (kind_) {
    case ImageKind::kScp:
      opened = readers_->scp.open(source, sumChecksum_);
      // Notes are merged whether or not the open succeeded, so they remain to be read after a
      // failure.
      notes_.merge(readers_->scp.notes());
      break;
    case ImageKind::kHfeV1:
    case ImageKind::kHfeV3:
      opened = readers_->hfe.open(source);
      notes_.merge(readers_->hfe.notes());
      break;
    case ImageKind::kImd:
      opened = readers_->imd.open(source);
      notes_.merge(readers_->imd.notes());
      break;
    case ImageKind::kRawSectors:
      opened = readers_->raw.open(source);
      break;
    default:
      break;
  }
  if (!opened) {
    // With the kind unknown again, tracks() is empty and reads fail after a failed open.
    kind_ = ImageKind::kUnknown;
    source_ = nullptr;
  }
  return opened;
}

bool FluxImage::openPath(const std::string& path) {
  close();
  if (pathType(path.c_str()) == PathType::kFolder) {
    std::vector<KryoFluxInput> inputs;
    for (const KryoFluxFile& file : listKryoFluxFolder(path)) {
      // A null source means the file is opened by its path at each read, so a folder of streams
      // does not hold all its files open.
      inputs.push_back({file.track, file.head, file.path, nullptr});
    }
    return openKryoFlux(std::move(inputs));
  }
  auto file = std::make_unique<FileSource>();
  if (!file->open(path.c_str())) return false;
  int driveTrack = 0;
  int head = 0;
  // A stream whose name gives no track and head goes on to open() below, which refuses it.
  if (detectImageKind(*file) == ImageKind::kKryoFluxStream &&
      parseKryoFluxName(fileNameOf(path), &driveTrack, &head)) {
    return openKryoFlux({{driveTrack, head, path, nullptr}});
  }
  if (!open(*file)) return false;
  // Ownership is taken only now because open() begins with close(), which resets file_. Moving the
  // unique_ptr leaves the FileSource where it is, so source_ stays valid.
  file_ = std::move(file);
  return true;
}

bool FluxImage::openKryoFlux(std::vector<KryoFluxInput> files) {
  close();
  // The order matters to findStepping, which samples the first suitable streams and so takes the
  // lowest drive tracks.
  std::sort(files.begin(), files.end(), [](const KryoFluxInput& a, const KryoFluxInput& b) {
    return a.driveTrack != b.driveTrack ? a.driveTrack < b.driveTrack : a.head < b.head;
  });
  streams_ = std::move(files);
  kind_ = streams_.empty() ? ImageKind::kUnknown : ImageKind::kKryoFluxStream;
  if (streams_.empty()) return false;
  findStepping();
  return true;
}

// The drive tracks alone tell a disk read on every other track; a disk read at every track of
// an 80-track drive is told by the cylinder its IDs name, on the first odd tracks present.
void FluxImage::findStepping() {
  std::vector<int> driveTracks;
  for (const KryoFluxInput& stream : streams_) driveTracks.push_back(stream.driveTrack);
  stepping_ = steppingFromTracks(driveTracks);
  if (stepping_ != DriveStepping::kOneToOne) return;
  std::vector<TrackCylinder> reads;
  for (const KryoFluxInput& stream : streams_) {
    // Drive track 0 is cylinder 0 under either stepping and tells nothing. Drive track 6 does: its
    // IDs name cylinder 6 at one to one, but 3 where each cylinder is read twice.
    if (stream.driveTrack < 2 || stream.head != 0) continue;
    FluxTrack flux;
    if (!readKryoFluxTrack(stream.driveTrack, 0, flux)) continue;
    const DecodedTrack track = decodeTrack(flux);
    for (const DecodedSector& sector : track.sectors) {
      // The first good ID stands for its track; a track without one adds no evidence and the
      // search goes on.
      if (!sector.idCrcGood) continue;
      reads.push_back({stream.driveTrack, sector.c});
      break;
    }
    if (reads.size() >= 2) break;
  }
  // With fewer than two tracks to compare, the stepping stays one to one.
  if (reads.size() >= 2) stepping_ = steppingFromIds(reads);
}

// HFE and raw images list the full grid of their geometry, the others the places their reader or
// streams give.
std::vector<TrackPlace> FluxImage::tracks() const {
  std::vector<TrackPlace> places;
  switch (kind_) {
    case ImageKind::kScp:
      for (const ScpTrackPlace& place : readers_->scp.tracks()) {
        places.push_back({place.cylinder, place.head});
      }
      break;
    case ImageKind::kHfeV1:
    case ImageKind::kHfeV3:
      for (int c = 0; c < readers_->hfe.header().tracks; ++c) {
        for (int h = 0; h < readers_->hfe.header().sides; ++h) places.push_back({c, h});
      }
      break;
    case ImageKind::kImd:
      for (const ImdReader::Place& place : readers_->imd.tracks()) {
        places.push_back({place.cylinder, place.head});
      }
      break;
    case ImageKind::kRawSectors:
      for (int c = 0; c < readers_->raw.geometry().cylinders; ++c) {
        for (int h = 0; h < readers_->raw.geometry().heads; ++h) places.push_back({c, h});
      }
      break;
    case ImageKind::kKryoFluxStream:
      for (const KryoFluxInput& stream : streams_) {
        places.push_back({cylinderOfDriveTrack(stream.driveTrack, stepping_), stream.head});
      }
      break;
    default:
      break;
  }
  std::sort(places.begin(), places.end());
  // Where each cylinder is read twice, drive tracks 6 and 7 both become cylinder 3, which must be
  // listed once.
  places.erase(std::unique(places.begin(), places.end()), places.end());
  return places;
}

// Takes a drive track, not a cylinder: callers apply the stepping first. A null reach sets no
// limit on the read. The first stream that matches decides the result, with no second try if it
// fails.
bool FluxImage::readKryoFluxTrack(int driveTrack, int head, FluxTrack& flux, KryoFluxReach* reach) {
  for (const KryoFluxInput& stream : streams_) {
    if (stream.driveTrack != driveTrack || stream.head != head) continue;
    ByteSource* source = stream.source;
    FileSource file;
    if (source == nullptr) {
      if (!file.open(stream.path.c_str())) return false;
      source = &file;
    }
    if (!readKryoFluxStream(*source, flux, notes_, nullptr, reach)) return false;
    flux.cylinder = driveTrack;
    flux.head = head;
    return true;
  }
  return false;
}

// Serves the kinds whose reader takes a place directly. KryoFlux streams are refused, since their
// place must first be turned into drive tracks.
bool FluxImage::readFlux(const TrackPlace& place, FluxTrack& flux) {
  switch (kind_) {
    case ImageKind::kScp:
      return readers_->scp.readTrack(place.cylinder, place.head, flux, notes_);
    case ImageKind::kHfeV1:
    case ImageKind::kHfeV3:
      return readers_->hfe.readTrack(place.cylinder, place.head, flux, notes_);
    default:
      return false;
  }
}

bool FluxImage::readScpTrackStopping(const TrackPlace& place, DecodedTrack& track) {
  ScpTrackFlux flux;
  if (!readers_->scp.openTrack(place.cylinder, place.head, flux, notes_)) return false;
  // The first revolution, and the intervals the decoder finds the rate from; then twice the
  // intervals each time, so that the flux decoded again is at most what is read.
  int revolutions = 1;
  // With a smaller sample the rate found could change as more flux arrives, and the partial track
  // might differ from a whole decode.
  std::size_t intervals = kRateSampleIntervals;
  while (flux.readOn(revolutions, intervals)) {
    if (decodeStopping(flux.track(), track)) return true;
    // Each decode starts again from the beginning, so the sample must grow by doubling: passes of
    // 80000 and 160000 intervals before one of 320000 add up to less than that last one.
    intervals = std::max(kRateSampleIntervals, 2 * flux.track().intervals.size());
    revolutions = 0;
  }
  // The decoder may still stop early on the full flux, so the track can be partial here too.
  track = decodeTrack(flux.readAll(), everyIdWhole);
  return true;
}

bool FluxImage::readKryoFluxTrackStopping(int driveTrack, int head, DecodedTrack& track) {
  // As an SCP track: the first revolution and the rate sample, then twice the intervals each
  // time, each read from the stream's start up to an index.
  KryoFluxReach reach;
  reach.revolutions = 1;
  reach.intervals = kRateSampleIntervals;
  for (;;) {
    FluxTrack flux;
    if (!readKryoFluxTrack(driveTrack, head, flux, &reach)) return false;
    // Nothing lies beyond what was read, so this is the last pass and needs no added revolution to
    // let the decoder stop.
    if (!reach.more) {
      track = decodeTrack(flux, everyIdWhole);
      return true;
    }
    if (decodeStopping(flux, track)) return true;
    reach.intervals = std::max(kRateSampleIntervals, 2 * flux.intervals.size());
  }
}

// The flux holds the first revolutions of a track: a revolution of no flux after them lets the
// decoder stop after the last of them, as it stops after any revolution but the last.
bool FluxImage::decodeStopping(FluxTrack& flux, DecodedTrack& track) {
  // Starting at the end of the intervals makes the added revolution empty. The starts and
  // durations are parallel lists and must grow and shrink together.
  flux.revolutionStarts.push_back(flux.intervals.size());
  flux.revolutionNs.push_back(0);
  DecodedTrack some = decodeTrack(flux, everyIdWhole);
  // Taken off again before returning, because the SCP caller goes on adding flux to this same
  // track.
  flux.revolutionStarts.pop_back();
  flux.revolutionNs.pop_back();
  // A decode that ran to the end met no stopping point, so its result is dropped, track is left
  // untouched and the caller reads more.
  if (!some.partial) return false;
  track = std::move(some);
  return true;
}

// Gives the sectors of one cylinder and head, whatever the kind. With mayStop the track may come
// back partial; sector images ignore it, as their records need no decoding.
bool FluxImage::readTrack(const TrackPlace& place, DecodedTrack& track, bool mayStop) {
  if (kind_ == ImageKind::kImd || kind_ == ImageKind::kRawSectors) {
    SectorTrack sectors;
    const bool read = kind_ == ImageKind::kImd
                          ? readers_->imd.readTrack(place.cylinder, place.head, sectors, notes_)
                          : readers_->raw.readTrack(place.cylinder, place.head, sectors, notes_);
    if (!read) return false;
    track = std::move(sectors.track);
    return true;
  }
  // A cylinder read from two drive tracks is kept out of the stopping path, which reads just one;
  // both are joined below.
  if (kind_ == ImageKind::kKryoFluxStream && mayStop &&
      stepping_ != DriveStepping::kEachTrackTwice) {
    const int driveTrack =
        stepping_ == DriveStepping::kEveryOtherTrack ? 2 * place.cylinder : place.cylinder;
    return readKryoFluxTrackStopping(driveTrack, place.head, track);
  }
  if (kind_ == ImageKind::kScp && mayStop) return readScpTrackStopping(place, track);
  if (kind_ == ImageKind::kKryoFluxStream) {
    std::vector<int> driveTracks{place.cylinder};
    if (stepping_ == DriveStepping::kEveryOtherTrack) driveTracks = {2 * place.cylinder};
    if (stepping_ == DriveStepping::kEachTrackTwice) {
      driveTracks = {2 * place.cylinder, 2 * place.cylinder + 1};
    }
    bool any = false;
    for (int driveTrack : driveTracks) {
      DecodedTrack one;
      {
        FluxTrack flux;
        // One of the two drive tracks may be absent or unreadable; the call fails only if neither
        // can be read.
        if (!readKryoFluxTrack(driveTrack, place.head, flux)) continue;
        one = decodeTrack(flux);
      }
      if (!any) {
        track = std::move(one);
        any = true;
        continue;
      }
      // The second read of the cylinder: its revolutions follow the first's.
      for (DecodedSector& sector : one.sectors) {
        // If the first read had 5 revolutions, revolution 0 of the second becomes 5. The total is
        // raised only after this loop, since the shift needs the first read's count.
        sector.revolution += track.revolutions;
        track.sectors.push_back(std::move(sector));
      }
      track.revolutions += one.revolutions;
      // The second read supplies the encoding and rate only where the first found none.
      if (track.encoding == TrackEncoding::kUnknown) {
        track.encoding = one.encoding;
        track.dataRateKbps = one.dataRateKbps;
      }
    }
    return any;
  }
  FluxTrack flux;
  if (!readFlux(place, flux)) return false;
  track = mayStop ? decodeTrack(flux, everyIdWhole) : decodeTrack(flux);
  return true;
}

// Gives the whole track, from the cache or read anew; a partial entry is dropped and replaced. The
// pointer refers into the cache and must not be used once forgetTrack or close has erased the
// entry. A failed read is not cached, so the next call tries again.
const DecodedTrack* FluxImage::decoded(int cylinder, int head) {
  const TrackPlace place{cylinder, head};
  const auto found = decoded_.find(place);
  if (found != decoded_.end() && !found->second.partial) return &found->second;
  if (found != decoded_.end()) decoded_.erase(found);
  DecodedTrack track;
  if (!readTrack(place, track, false)) return nullptr;
  return &decoded_.emplace(place, std::move(track)).first->second;
}

// Makes the next request read the track from its source again.
void FluxImage::forgetTrack(int cylinder, int head) {
  decoded_.erase({cylinder, head});
}

std::vector<FluxSectorCopy> FluxImage::copies(int cylinder, int head, const SectorId& id) {
  return copiesIn(decoded(cylinder, head), id);
}

// Returns one slot per revolution, index and revolution number being the same, and at least one
// slot for a track that was read. A null track gives an empty list.
std::vector<FluxSectorCopy> FluxImage::copiesIn(const DecodedTrack* track, const SectorId& id) {
  std::vector<FluxSectorCopy> result;
  if (track == nullptr) return result;
  const bool flux = kind_ != ImageKind::kImd && kind_ != ImageKind::kRawSectors;
  const int revolutions = std::max(track->revolutions, 1);
  result.resize(static_cast<std::size_t>(revolutions));
  for (int k = 0; k < revolutions; ++k) {
    result[k].revolution = k;
    result[k].encoding = track->encoding;
  }
  for (const DecodedSector& sector : track->sectors) {
    if (!sector.idCrcGood || !sameId(sector, id)) continue;
    // The revolution is used as an index just below, so one outside the slots is skipped.
    if (sector.revolution < 0 || sector.revolution >= revolutions) continue;
    FluxSectorCopy copy = copyOf(sector, track->encoding, flux);
    FluxSectorCopy& slot = result[sector.revolution];
    // Two IDs of the sector in one revolution: the better copy stands for it.
    if (rank(copy.state) < rank(slot.state)) slot = std::move(copy);
  }
  return result;
}

// With early stopping on, a partial track answers if it has a whole copy of this sector. Otherwise
// the full track is decoded through copies(), which replaces the partial entry, so a flagged or
// short copy is returned only after all revolutions have been considered.
FluxSectorCopy FluxImage::bestCopy(int cylinder, int head, const SectorId& id) {
  if (stopEarly_) {
    const TrackPlace place{cylinder, head};
    auto found = decoded_.find(place);
    if (found == decoded_.end()) {
      DecodedTrack track;
      if (!readTrack(place, track, true)) return FluxSectorCopy();
      found = decoded_.emplace(place, std::move(track)).first;
    }
    if (found != decoded_.end() && found->second.partial) {
      std::vector<FluxSectorCopy> some = copiesIn(&found->second, id);
      const CopyChoice choice = chooseCopy(some);
      if (choice.chosen >= 0 && some[choice.chosen].state == FluxCopyState::kWhole) {
        // An element of a vector is not moved on return by itself; without the move its data bytes
        // would be copied.
        return std::move(some[choice.chosen]);
      }
    }
  }
  std::vector<FluxSectorCopy> all = copies(cylinder, head, id);
  const CopyChoice choice = chooseCopy(all);
  if (choice.chosen < 0) return FluxSectorCopy();
  return std::move(all[choice.chosen]);
}

// Goes through decoded(), so the counts cover the whole track even when a partial one was cached.
FluxTrackFacts FluxImage::trackFacts(int cylinder, int head) {
  FluxTrackFacts facts;
  const DecodedTrack* track = decoded(cylinder, head);
  if (track == nullptr) return facts;
  facts.present = true;
  facts.revolutions = std::max(track->revolutions, 1);
  facts.encoding = track->encoding;
  facts.dataRateKbps = track->dataRateKbps;
  facts.rpm = track->rpm;
  facts.sectorsPerRevolution.assign(static_cast<std::size_t>(facts.revolutions), 0);
  for (const DecodedSector& sector : track->sectors) {
    // Counts good IDs, with or without data; an ID found twice in one revolution counts twice.
    if (sector.idCrcGood && sector.revolution >= 0 && sector.revolution < facts.revolutions) {
      ++facts.sectorsPerRevolution[sector.revolution];
    }
  }
  return facts;
}
