#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "byte_source.h"
#include "flux_builder.h"
#include "flux_track.h"
#include "little_endian.h"
#include "read_notes.h"

// KryoFlux raw stream layout: one file a track, named trackCC.H.raw (CC the drive's track, H the
// head). The file is a run of blocks; the first byte of each says what it is:
//   0x00-0x07  Flux2: a flux value of (this byte << 8) + the next byte
//   0x08       Nop1: skips itself
//   0x09       Nop2: skips itself and 1 byte
//   0x0A       Nop3: skips itself and 2 bytes
//   0x0B       Ovl16: adds 0x10000 to the next flux value
//   0x0C       Flux3: a flux value of the next 2 bytes, big-endian
//   0x0D       OOB: out-of-band block: type (1 byte), payload size (2 bytes, little-endian),
//   payload 0x0E-0xFF  Flux1: a flux value of this byte
// The stream position counts the bytes of every block but the OOB ones. OOB payloads
// (little-endian):
//   StreamInfo (1), StreamEnd (3): a KfStreamPayload
//   Index (2):       a KfIndexPayload
//   KFInfo (4):      ASCII text "name=value, ..." that may give sck= and ick=, the clocks in Hz
//   EOF (0x0D):      the end of the stream; its size field is not a size

// The first bytes of the blocks, as the layout above gives them.
inline constexpr std::uint8_t kKfFlux2Last = 0x07;
inline constexpr std::uint8_t kKfNop1 = 0x08;
inline constexpr std::uint8_t kKfNop2 = 0x09;
inline constexpr std::uint8_t kKfNop3 = 0x0A;
inline constexpr std::uint8_t kKfOvl16 = 0x0B;
inline constexpr std::uint8_t kKfFlux3 = 0x0C;
inline constexpr std::uint8_t kKfOob = 0x0D;
inline constexpr std::uint8_t kKfFlux1First = 0x0E;
// What Ovl16 adds.
inline constexpr std::uint32_t kKfOverflow = 0x10000;
// An OOB block's head: the 0x0D, then its fields.
struct KfOobHead {
  static constexpr int kSize = 4;
  // The OOB type: kKfOob...
  using Type = LeField<1, std::uint8_t>;
  // Bytes of the payload that follows.
  using Size = LeField<2, std::uint16_t>;
};
// OOB types.
inline constexpr std::uint8_t kKfOobStreamInfo = 0x01;
inline constexpr std::uint8_t kKfOobIndex = 0x02;
inline constexpr std::uint8_t kKfOobStreamEnd = 0x03;
inline constexpr std::uint8_t kKfOobKfInfo = 0x04;
inline constexpr std::uint8_t kKfOobEof = 0x0D;
// The Index payload.
struct KfIndexPayload {
  static constexpr int kSize = 12;
  // The stream position where the index fell.
  using Position = LeField<0, std::uint32_t>;
  // Sample clocks since the last flux.
  using Timer = LeField<4, std::uint32_t>;
  // The index clock counter.
  using Counter = LeField<8, std::uint32_t>;
};
// The StreamInfo and StreamEnd payloads.
struct KfStreamPayload {
  static constexpr int kSize = 8;
  using Position = LeField<0, std::uint32_t>;
  // StreamInfo: the transfer time in ms; StreamEnd: the result code, 0 when fine.
  using Result = LeField<4, std::uint32_t>;
};
// The device's master clock, and the sample and index clocks taken from it when KFInfo gives
// none: mck = ((18432000 × 73) / 14) / 2, sck = mck / 2, ick = mck / 16.
inline constexpr double kKfMasterClockHz = ((18432000.0 * 73.0) / 14.0) / 2.0;
inline constexpr double kKfDefaultSampleClockHz = kKfMasterClockHz / 2.0;
inline constexpr double kKfDefaultIndexClockHz = kKfMasterClockHz / 16.0;
// Bytes looked at from a file's start to know it for a stream by its blocks.
inline constexpr int kKfProbeBytes = 256;

// The drive's track and the head that a stream file's name gives: "trackCC.H.raw" (any folder
// and prefix, two or more digits, H 0 or 1, "raw" in any case). False for any other name.
[[nodiscard]] bool parseKryoFluxName(const std::string& fileName, int* track, int* head);

// True when bytes, a file's first ones, walk as stream blocks up to a StreamInfo or KFInfo block.
bool looksLikeKryoFluxStream(const std::uint8_t* bytes, std::size_t size);

// The clocks a stream was sampled with.
struct KryoFluxClocks {
  double sampleHz = kKfDefaultSampleClockHz;
  double indexHz = kKfDefaultIndexClockHz;
};

// How far a read of a stream's flux goes: up to the first index at which it holds the first
// `revolutions` revolutions and at least `intervals` intervals, as the first of a whole read.
struct KryoFluxReach {
  int revolutions = kMaxRevolutionsKept;
  std::size_t intervals = 0;
  // Said by the read: the stream holds an index past the flux read, so reading on gives more.
  bool more = false;
};
// Reads one stream file into track: its revolutions are cut at the index positions, the flux
// before the first index and after the last one left out; at most kMaxRevolutionsKept, or as far
// as reach says. The blocks are walked to the end all the same, for the clocks and the indexes.
// With no index the whole stream is one revolution of unknown length. track's cylinder and head
// are drive track and head from the name, for the caller to set. False when source is no stream.
[[nodiscard]] bool readKryoFluxStream(ByteSource& source, FluxTrack& track, ReadNotes& notes,
                                      KryoFluxClocks* clocks = nullptr,
                                      KryoFluxReach* reach = nullptr);

// One file of a stream folder.
struct KryoFluxFile {
  std::string path;
  int track = 0;
  int head = 0;
};

// The stream files in folder (a UTF-8 path), by track and head; other files are left out.
std::vector<KryoFluxFile> listKryoFluxFolder(const std::string& folder);

// How the drive's tracks of a dump stand to the disk's cylinders.
enum class DriveStepping : std::uint8_t {
  // Track n is cylinder n.
  kOneToOne,
  // A 40-track disk read on an 80-track drive stepping twice: only even tracks, cylinder n / 2.
  kEveryOtherTrack,
  // A 40-track disk read on an 80-track drive at every track: tracks 2n and 2n + 1 are both
  // cylinder n.
  kEachTrackTwice,
};

// What the drive tracks alone say: only even tracks, beyond track 0, are kEveryOtherTrack.
DriveStepping steppingFromTracks(const std::vector<int>& driveTracks);

// One drive track and the cylinder that a sector ID read on it names.
struct TrackCylinder {
  int driveTrack = 0;
  int idCylinder = 0;
};

// What the IDs read say: every ID naming the drive track's half means the disk was read on an
// 80-track drive, each track twice when odd tracks were read too.
DriveStepping steppingFromIds(const std::vector<TrackCylinder>& reads);

// The disk's cylinder under a drive track.
inline int cylinderOfDriveTrack(int driveTrack, DriveStepping stepping) {
  return stepping == DriveStepping::kOneToOne ? driveTrack : driveTrack / 2;
}
