/*
 * Runs the flux and sector image readers over arbitrary bytes and aborts the process when a result
 * breaks a rule. Each entry point wraps its input in a MemorySource, opens a reader and reads
 * track by track. Input a reader turns down is a normal end; only a result reported as good is
 * checked. The FluxImage entry point goes further: it compares two images of the same bytes, one
 * of them stopping early, and reads the written D88 back through D88File.
 */
#include "flux_harness.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "byte_source.h"
#include "d88_file.h"
#include "d88_from_flux.h"
#include "flux_builder.h"
#include "flux_image.h"
#include "hfe_reader.h"
#include "image_kind.h"
#include "imd_reader.h"
#include "kryoflux_reader.h"
#include "raw_sector_image.h"
#include "scp_reader.h"

namespace {

// Calls abort itself instead of using assert, so the checks also work in builds that define
// NDEBUG.
void check(bool condition) {
  if (!condition) std::abort();
}

void checkFlux(const FluxTrack& track) {
  check(track.intervals.size() <= kMaxTrackIntervals);
  for (std::uint32_t interval : track.intervals) check(interval != 0);
  check(track.revolutionStarts.size() == track.revolutionNs.size());
  check(track.revolutionStarts.size() <= static_cast<std::size_t>(kMaxRevolutionsKept));
  for (std::size_t k = 0; k < track.revolutionStarts.size(); ++k) {
    // A start is an index into intervals, so a track with no intervals must have no revolutions
    // either.
    check(track.revolutionStarts[k] < track.intervals.size());
    // Starts rise strictly: 0, 40, 40 would abort, because the second revolution would hold no
    // interval.
    if (k > 0) check(track.revolutionStarts[k] > track.revolutionStarts[k - 1]);
    check(track.revolutionNs[k] >= 0);
  }
  check(track.tickNs > 0);
}

void checkSectors(const SectorTrack& track) {
  for (const DecodedSector& sector : track.track.sectors) {
    check(sector.idCrcGood);
    // A sector without data must have an empty buffer and, by the next check, no good data CRC.
    check(sector.hasData || sector.data.empty());
    check(sector.hasData || !sector.dataCrcGood);
    check(sector.data.size() <= 0xFFFF);
  }
}

}  // namespace

void fuzzScpReader(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  // Any answer is accepted here; the call is made only to run detection over the same bytes.
  static_cast<void>(detectImageKind(source));
  ScpReader reader;
  if (!reader.open(source)) return;
  for (const ScpTrackPlace& place : reader.tracks()) {
    FluxTrack track;
    ReadNotes notes;
    if (reader.readTrack(place.cylinder, place.head, track, notes)) checkFlux(track);
  }
}

void fuzzKryoFluxReader(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  static_cast<void>(detectImageKind(source));
  // Built from a pointer and a length, so zero bytes within the first 24 stay part of the name.
  const std::string name(reinterpret_cast<const char*>(data), size < 24 ? size : 24);
  int driveTrack = 0;
  int head = 0;
  // The parsed numbers are checked only when the name is accepted; the stream below is read either
  // way.
  if (parseKryoFluxName(name, &driveTrack, &head))
    check(driveTrack >= 0 && (head == 0 || head == 1));
  FluxTrack track;
  ReadNotes notes;
  KryoFluxClocks clocks;
  if (readKryoFluxStream(source, track, notes, &clocks)) checkFlux(track);
}

void fuzzHfeReader(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  static_cast<void>(detectImageKind(source));
  HfeReader reader;
  if (!reader.open(source)) return;
  for (int cylinder = 0; cylinder < reader.header().tracks; ++cylinder) {
    for (int head = 0; head < reader.header().sides; ++head) {
      FluxTrack track;
      ReadNotes notes;
      if (reader.readTrack(cylinder, head, track, notes)) checkFlux(track);
    }
  }
}

void fuzzImdReader(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  static_cast<void>(detectImageKind(source));
  ImdReader reader;
  if (!reader.open(source)) return;
  check(reader.tracks().size() <= static_cast<std::size_t>(kMaxSectorTracks));
  for (const ImdReader::Place& place : reader.tracks()) {
    SectorTrack track;
    ReadNotes notes;
    if (reader.readTrack(place.cylinder, place.head, track, notes)) checkSectors(track);
  }
}

void fuzzRawSectorImage(const std::uint8_t* data, std::size_t size) {
  // An empty input has nothing to repeat, and i % size below would divide by zero.
  if (size == 0) return;
  std::vector<std::uint8_t> image(static_cast<std::size_t>(kRaw2D.imageBytes()));
  // With a 3-byte input, image[4] takes data[1].
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = data[i % size];
  MemorySource source(image.data(), image.size());
  check(detectImageKind(source) != ImageKind::kUnknown);
  RawSectorImage reader;
  check(reader.open(source));
  for (int cylinder = 0; cylinder < kRaw2D.cylinders; ++cylinder) {
    for (int head = 0; head < kRaw2D.heads; ++head) {
      SectorTrack track;
      ReadNotes notes;
      // The image has its full size, so here a track that fails to read aborts, unlike in the
      // other readers' loops.
      check(reader.readTrack(cylinder, head, track, notes));
      check(track.track.sectors.size() == static_cast<std::size_t>(kRaw2D.sectors));
      checkSectors(track);
    }
  }
}

namespace {

// The dump written as D88 reads back as one image holding what the writer said it wrote.
void checkD88(FluxImage& image) {
  std::vector<std::uint8_t> bytes;
  const D88FromFluxResult result = writeD88FromFlux(image, D88FromFluxOptions{}, &bytes);
  check(image.tracksHeld() == 0);
  if (result.refusal != D88FromFluxRefusal::kNone) {
    // Being too large is the only refusal accepted, and it must leave no bytes behind.
    check(result.refusal == D88FromFluxRefusal::kTooLarge && bytes.empty());
    return;
  }
  check(result.bytes == static_cast<std::int64_t>(bytes.size()));
  std::FILE* file = std::tmpfile();
  check(file != nullptr);
  check(std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
  // C requires a flush or a seek between writing and reading one stream, and d88 reads through
  // this same handle.
  check(std::fflush(file) == 0);
  D88File d88;
  check(d88.adopt(file));
  check(d88.imageCount() == 1 && d88.selectImage(0));
  check(d88.diskSize() == result.bytes && d88.mediaType() == result.mediaType);
  int tracks = 0;
  int sectors = 0;
  std::vector<SectorHeader> headers(64);
  std::vector<std::uint8_t> data;
  for (int track = 0; track < kTrackCount; ++track) {
    if (!d88.hasTrack(track)) continue;
    ++tracks;
    int count = d88.listSectors(track, headers.data(), static_cast<int>(headers.size()));
    // listSectors returns the track's full count even when it exceeds the room given: for 100
    // sectors the first call returns 100, the array grows from 64 and the second call fills it.
    if (count > static_cast<int>(headers.size())) {
      headers.resize(static_cast<std::size_t>(count));
      count = d88.listSectors(track, headers.data(), count);
    }
    check(count > 0 && count <= static_cast<int>(headers.size()));
    for (int i = 0; i < count; ++i) {
      const SectorHeader& header = headers[static_cast<std::size_t>(i)];
      // Every header of a track repeats that track's sector count.
      check(header.sectorCount == count);
      data.resize(static_cast<std::size_t>(header.dataSize));
      check(d88.readSectorData(header, data.data(), header.dataSize) == header.dataSize);
    }
    sectors += count;
  }
  check(tracks == result.tracks && sectors == result.sectors);
}

// The cut, which reads a track only as far as its sectors need, takes the copy that reading
// every revolution gives.
void checkEarly(FluxImage& early, const TrackPlace& place, const SectorId& id,
                const std::vector<FluxSectorCopy>& copies, const CopyChoice& choice) {
  const FluxSectorCopy copy = early.bestCopy(place.cylinder, place.head, id);
  // A negative index means no copy was chosen, so the early image must report the sector missing.
  if (choice.chosen < 0) {
    check(copy.state == FluxCopyState::kMissing);
    return;
  }
  const FluxSectorCopy& chosen = copies[static_cast<std::size_t>(choice.chosen)];
  check(copy.state == chosen.state && copy.revolution == chosen.revolution &&
        copy.status == chosen.status && copy.deleted == chosen.deleted && copy.data == chosen.data);
}

void checkImage(FluxImage& image, FluxImage& early) {
  // Runs first and leaves no track held, which the tracksHeld check in the loop below relies on.
  checkD88(image);
  for (const TrackPlace& place : image.tracks()) {
    const FluxTrackFacts facts = image.trackFacts(place.cylinder, place.head);
    const DecodedTrack* track = image.decoded(place.cylinder, place.head);
    if (!facts.present || track == nullptr) continue;
    check(facts.sectorsPerRevolution.size() == static_cast<std::size_t>(facts.revolutions));
    // A forged track can hold thousands of IDs; a few of them show every path.
    std::size_t asked = 0;
    for (const DecodedSector& sector : track->sectors) {
      // Only sectors with a good ID CRC are counted, since the increment is skipped for the
      // others; from the ninth on they are passed over.
      if (!sector.idCrcGood || ++asked > 8) continue;
      const SectorId id{sector.c, sector.h, sector.r, sector.n};
      const std::vector<FluxSectorCopy> copies = image.copies(place.cylinder, place.head, id);
      // There is one entry per revolution, whether or not the sector was found in it.
      check(copies.size() == static_cast<std::size_t>(facts.revolutions));
      const CopyChoice choice = chooseCopy(copies);
      check(choice.chosen < static_cast<int>(copies.size()));
      check(choice.goodCrc <= choice.copies);
      // When nothing is chosen, no copy may have had a good CRC.
      check(choice.chosen >= 0 || choice.goodCrc == 0);
      checkEarly(early, place, id, copies, choice);
      const VotedSector voted = voteCopies(copies);
      check(voted.voters <= choice.copies);
      // The limit is 16384 bytes, 128 shifted left by 7.
      check(voted.data.size() <= std::size_t{128} << 7);
    }
    // Comes after the last use of track, and dropping each track in turn keeps at most one held.
    image.forgetTrack(place.cylinder, place.head);
    check(image.tracksHeld() == 0);
    early.forgetTrack(place.cylinder, place.head);
  }
}

}  // namespace

void fuzzFluxImage(const std::uint8_t* data, std::size_t size) {
  MemorySource source(data, size);
  FluxImage image;
  FluxImage early;
  early.setStopEarly(true);
  if (image.open(source)) {
    // Whatever image opens, early must open too, as both are given the same bytes.
    check(early.open(source));
    checkImage(image, early);
  }
  MemorySource first(data, size);
  MemorySource second(data, size);
  // The same two objects are opened again, whatever the first open did. They receive pointers, so
  // first and second have to live until checkImage is done.
  if (image.openKryoFlux({{0, 0, "", &first}, {2, 0, "", &second}})) {
    check(early.openKryoFlux({{0, 0, "", &first}, {2, 0, "", &second}}));
    checkImage(image, early);
  }
}
