#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "byte_source.h"
#include "flux_track.h"
#include "image_kind.h"
#include "kryoflux_reader.h"
#include "read_notes.h"

// One dump of one disk straight from the drive (an SCP file, a KryoFlux stream folder, an HFE
// file) or as a flux tool writes its sectors (IMD, a raw image), read as copies of sectors: every
// revolution of a flux track gives one copy of each sector, a sector image one.
//
// A track is decoded when a sector of it is first asked for, and its flux let go at once; what
// is kept is the decoded track, its sectors' bytes of every revolution (a 2D track of 32
// revolutions holds about 130 KB), for each track asked for until forgetTrack. The flux of one
// track is bounded by kMaxTrackIntervals and kMaxRevolutionsKept, never by the file; decoding is
// linear in the flux read.

// A sector's ID field: C, H, R, N.
struct SectorId {
  std::uint8_t c = 0;
  std::uint8_t h = 0;
  std::uint8_t r = 0;
  std::uint8_t n = 0;
};

// The status D88 writers give a sector whose data CRC failed.
inline constexpr std::uint8_t kBadDataCrcStatus = 0xB0;

// What one copy of a sector is.
enum class FluxCopyState : std::uint8_t {
  // ID and data read, the data CRC good, a normal data mark.
  kWhole,
  // All its bytes read, but a bad data CRC (status kBadDataCrcStatus) or a deleted data mark.
  kFlagged,
  // Its data mark was found, but the stream ended inside the field.
  kShort,
  // No ID with a good CRC, or an ID with no data mark after it.
  kMissing,
};

// One copy of a sector: one revolution of a flux track, or the one record of a sector image.
struct FluxSectorCopy {
  // The revolution whose ID mark it follows; 0 for a sector image. A KryoFlux folder that read
  // each cylinder twice numbers the second track's revolutions after the first's.
  int revolution = 0;
  FluxCopyState state = FluxCopyState::kMissing;
  // 0x00, or kBadDataCrcStatus for a bad data CRC.
  std::uint8_t status = 0;
  bool deleted = false;
  // The data CRC was good (a sector image: its record says the read was good).
  bool dataCrcGood = false;
  // The dump holds the field's CRC bytes as read, dataCrc (flux alone).
  bool crcRead = false;
  std::uint16_t dataCrc = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  // The bytes read; empty for a missing copy.
  std::vector<std::uint8_t> data;
};

// Which copy a dump gives for a sector: its revolutions are one version.
struct CopyChoice {
  // Index of the chosen copy: the first whole one; where none is, the first flagged one; then
  // the first short one. -1 when every copy is missing.
  int chosen = -1;
  // Copies whose data CRC was good, and all copies.
  int goodCrc = 0;
  int copies = 0;
  // Two copies with a good data CRC differ in their bytes.
  bool unstable = false;
};
CopyChoice chooseCopy(const std::vector<FluxSectorCopy>& copies);

// Bytes voted from copies that no good CRC proves.
struct VotedSector {
  // At each offset, the byte most copies read there, ties going to the copy given last; as long
  // as the longest copy. The mark is voted the same way.
  std::vector<std::uint8_t> data;
  bool deleted = false;
  // Copies that held bytes and took part.
  int voters = 0;
  // The CRC bytes, voted over the copies that read them, match the voted bytes.
  bool crcGood = false;
};
// Votes over copies of one sector from every dump, in the order the caller ranks them (the
// last wins a tie); missing copies take no part.
VotedSector voteCopies(const std::vector<FluxSectorCopy>& copies);

// A track of a dump: the disk's cylinder and head.
struct TrackPlace {
  int cylinder = 0;
  int head = 0;
  bool operator<(const TrackPlace& other) const {
    return cylinder != other.cylinder ? cylinder < other.cylinder : head < other.head;
  }
  bool operator==(const TrackPlace& other) const {
    return cylinder == other.cylinder && head == other.head;
  }
};

// What the decoder found on one track.
struct FluxTrackFacts {
  bool present = false;
  int revolutions = 0;
  TrackEncoding encoding = TrackEncoding::kUnknown;
  int dataRateKbps = 0;
  // Measured from the index times; 0 when the dump gives none (HFE, IMD, raw).
  double rpm = 0;
  // Sectors whose ID CRC was good in each revolution.
  std::vector<int> sectorsPerRevolution;
};

// The cylinders to read again: those of tracks whose sectors are whole in no copy, and cylinder 0,
// which holds the disk's id; in order, each once.
std::vector<int> cylindersToReRead(const std::vector<TrackPlace>& tracks);
// Numbers as a flux tool's track list gives them: runs as "first-last", joined by commas
// ("0,17-19"); the numbers sorted and each once.
std::string formatRanges(std::vector<int> numbers);

// A KryoFlux stream file of a dump: the drive track and head its name gives, and its bytes (a
// source the caller keeps alive, or, when source is null, the file at path).
struct KryoFluxInput {
  int driveTrack = 0;
  int head = 0;
  std::string path;
  ByteSource* source = nullptr;
};

class FluxImage {
 public:
  FluxImage();
  ~FluxImage();
  FluxImage(const FluxImage&) = delete;
  FluxImage& operator=(const FluxImage&) = delete;

  // Each open closes what was open; a failed one leaves nothing open.
  // Opens a file by its UTF-8 path: an SCP, HFE, IMD or raw image, or one KryoFlux stream file
  // (its name gives the track), or a folder of stream files. False when it is none of them.
  [[nodiscard]] bool openPath(const std::string& path);
  // Opens bytes the caller keeps alive, of a kind known by their content (not a KryoFlux
  // stream, which needs its name).
  [[nodiscard]] bool open(ByteSource& source);
  // Opens the stream files of one KryoFlux dump; false when there are none.
  [[nodiscard]] bool openKryoFlux(std::vector<KryoFluxInput> files);

  // Whether an SCP file is summed for its checksum as it opens (a pass over the file); kept
  // across opens. A run that says nothing of the checksum skips it.
  void setSumChecksum(bool sum) { sumChecksum_ = sum; }
  // Whether bestCopy may read and decode a flux track only as far as it needs: an SCP track's
  // revolutions, or a KryoFlux stream's flux up to an index, until every sector whose ID it met
  // has a whole copy, the rest read only when the sector asked for has none there. The copy is
  // the one the whole track gives, since it is the first whole one; copies, trackFacts and
  // decoded read every revolution. Kept across opens.
  void setStopEarly(bool stop) { stopEarly_ = stop; }

  ImageKind kind() const { return kind_; }
  // What opening and every track read met.
  const ReadNotes& notes() const { return notes_; }
  // How a KryoFlux dump's drive tracks stand to the disk's cylinders (kOneToOne for other kinds).
  DriveStepping stepping() const { return stepping_; }
  // The tracks the dump holds, in order.
  std::vector<TrackPlace> tracks() const;

  // The copies of sector id on track (cylinder, head): one for each revolution read (missing
  // where the revolution did not give it), one for a sector image; empty when the dump does not
  // hold the track or its flux cannot be read.
  std::vector<FluxSectorCopy> copies(int cylinder, int head, const SectorId& id);
  // The copy the dump gives for the sector (chooseCopy's), or a missing copy.
  FluxSectorCopy bestCopy(int cylinder, int head, const SectorId& id);
  // What the decoder found on the track.
  FluxTrackFacts trackFacts(int cylinder, int head);
  // The decoded track, decoded now when it is not yet; null when the dump does not hold it.
  const DecodedTrack* decoded(int cylinder, int head);
  // Lets go of a decoded track; asked for again, it is decoded again.
  void forgetTrack(int cylinder, int head);
  std::size_t tracksHeld() const { return decoded_.size(); }

 private:
  struct Readers;
  void close();
  [[nodiscard]] bool readTrack(const TrackPlace& place, DecodedTrack& track, bool mayStop);
  [[nodiscard]] bool readFlux(const TrackPlace& place, FluxTrack& flux);
  [[nodiscard]] bool readKryoFluxTrack(int driveTrack, int head, FluxTrack& flux,
                                       KryoFluxReach* reach = nullptr);
  // Read a track's revolutions only as far as its sectors need them (setStopEarly).
  [[nodiscard]] bool readScpTrackStopping(const TrackPlace& place, DecodedTrack& track);
  [[nodiscard]] bool readKryoFluxTrackStopping(int driveTrack, int head, DecodedTrack& track);
  [[nodiscard]] bool decodeStopping(FluxTrack& flux, DecodedTrack& track);
  void findStepping();
  std::vector<FluxSectorCopy> copiesIn(const DecodedTrack* track, const SectorId& id);

  ImageKind kind_ = ImageKind::kUnknown;
  bool sumChecksum_ = true;
  bool stopEarly_ = false;
  ReadNotes notes_;
  DriveStepping stepping_ = DriveStepping::kOneToOne;
  std::unique_ptr<FileSource> file_;
  ByteSource* source_ = nullptr;
  std::unique_ptr<Readers> readers_;
  std::vector<KryoFluxInput> streams_;
  std::map<TrackPlace, DecodedTrack> decoded_;
};
