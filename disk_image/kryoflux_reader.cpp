#include "kryoflux_reader.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "flux_builder.h"
#include "little_endian.h"
#include "paths.h"

namespace {

// Bytes read from the file at once.
constexpr std::size_t kChunkBytes = 1 << 16;
// Clocks outside this range in KFInfo are taken for a fault and the standard ones kept.
constexpr double kLowestClockHz = 1e5;
constexpr double kHighestClockHz = 1e10;

// The file's bytes one after another, read a chunk at a time.
class ByteStream {
 public:
  explicit ByteStream(ByteSource& source) : source_(source), buffer_(kChunkBytes) {}
  bool get(std::uint8_t& byte) {
    if (pos_ == length_ && !refill()) return false;
    byte = buffer_[pos_++];
    return true;
  }
  // Reads count bytes; false when the file ends first.
  bool take(std::uint8_t* dest, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (!get(dest[i])) return false;
    }
    return true;
  }

 private:
  bool refill() {
    bufferStart_ += static_cast<std::int64_t>(length_);
    length_ = source_.readUpTo(bufferStart_, buffer_.data(), buffer_.size());
    pos_ = 0;
    return length_ > 0;
  }
  ByteSource& source_;
  std::vector<std::uint8_t> buffer_;
  std::int64_t bufferStart_ = 0;
  std::size_t length_ = 0;
  std::size_t pos_ = 0;
};

// What a walk over the blocks tells its visitor; each call returns false to stop the walk.
//   bool block(std::uint32_t streamPosition)   before each block that is not OOB
//   bool flux(std::uint32_t value)             a Flux1, Flux2 or Flux3 value
//   bool overflow()                            an Ovl16
//   bool oob(type, payload, size, position)    an OOB block other than EOF
// The walk ends at EOF, at the file's end, or inside a block that the file cuts short
// (ReadNote::kTruncated).
template <class Visitor>
void walkStream(ByteSource& source, Visitor& visitor, ReadNotes& notes) {
  ByteStream in(source);
  std::uint32_t position = 0;
  std::vector<std::uint8_t> payload;
  std::uint8_t op = 0;
  while (in.get(op)) {
    if (op == kKfOob) {
      std::uint8_t head[KfOobHead::kSize] = {kKfOob};
      if (!in.take(head + 1, sizeof head - 1)) {
        notes.add(ReadNote::kTruncated);
        return;
      }
      const std::uint8_t type = KfOobHead::Type::get(head);
      if (type == kKfOobEof) return;
      payload.resize(static_cast<std::size_t>(KfOobHead::Size::get(head)));
      if (!in.take(payload.data(), payload.size())) {
        notes.add(ReadNote::kTruncated);
        return;
      }
      if (!visitor.oob(type, payload.data(), payload.size(), position)) return;
      continue;
    }
    if (!visitor.block(position)) return;
    std::uint8_t extra[2];
    if (op <= kKfFlux2Last) {
      if (!in.take(extra, 1)) {
        notes.add(ReadNote::kTruncated);
        return;
      }
      position += 2;
      if (!visitor.flux(static_cast<std::uint32_t>(op) << 8 | extra[0])) return;
    } else if (op == kKfNop1 || op == kKfNop2 || op == kKfNop3) {
      const std::size_t skip = op - kKfNop1;
      if (!in.take(extra, skip)) {
        notes.add(ReadNote::kTruncated);
        return;
      }
      position += static_cast<std::uint32_t>(skip + 1);
    } else if (op == kKfOvl16) {
      position += 1;
      if (!visitor.overflow()) return;
    } else if (op == kKfFlux3) {
      if (!in.take(extra, 2)) {
        notes.add(ReadNote::kTruncated);
        return;
      }
      position += 3;
      if (!visitor.flux(static_cast<std::uint32_t>(extra[0]) << 8 | extra[1])) return;
    } else {
      position += 1;
      if (!visitor.flux(op)) return;
    }
  }
}

// A decimal number after name= in KFInfo text, or 0.
double clockIn(const std::string& text, const char* name) {
  const std::size_t at = text.find(name);
  if (at == std::string::npos) return 0;
  double value = 0;
  double scale = 0;
  for (std::size_t i = at + std::strlen(name); i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && scale == 0) {
      scale = 1;
    } else if (c >= '0' && c <= '9') {
      if (scale == 0) {
        value = value * 10 + (c - '0');
      } else {
        scale /= 10;
        value += (c - '0') * scale;
      }
    } else {
      break;
    }
  }
  return value;
}

// The first pass: the index positions, the clocks and what the OOB blocks say.
struct OobPass {
  bool block(std::uint32_t) { return true; }
  bool flux(std::uint32_t) { return true; }
  bool overflow() { return true; }
  bool oob(std::uint8_t type, const std::uint8_t* payload, std::size_t size,
           std::uint32_t position) {
    if (type == kKfOobIndex && size >= KfIndexPayload::kSize) {
      const std::uint32_t at = KfIndexPayload::Position::get(payload);
      if (!positions.empty() && at <= positions.back()) {
        notes.add(ReadNote::kIndexOutOfOrder);
      } else if (positions.size() > static_cast<std::size_t>(kMaxRevolutionsKept)) {
        notes.add(ReadNote::kRevolutionsDropped);
      } else {
        positions.push_back(at);
        counters.push_back(KfIndexPayload::Counter::get(payload));
      }
    } else if ((type == kKfOobStreamInfo || type == kKfOobStreamEnd) &&
               size >= KfStreamPayload::kSize) {
      if (KfStreamPayload::Position::get(payload) != position) {
        notes.add(ReadNote::kStreamPositionMismatch);
      }
      if (type == kKfOobStreamEnd && KfStreamPayload::Result::get(payload) != 0) {
        notes.add(ReadNote::kStreamEndError);
      }
    } else if (type == kKfOobKfInfo) {
      const std::string text(reinterpret_cast<const char*>(payload), size);
      const double sck = clockIn(text, "sck=");
      const double ick = clockIn(text, "ick=");
      if (sck >= kLowestClockHz && sck <= kHighestClockHz) clocks.sampleHz = sck;
      if (ick >= kLowestClockHz && ick <= kHighestClockHz) clocks.indexHz = ick;
    } else if (type != kKfOobIndex && type != kKfOobStreamInfo && type != kKfOobStreamEnd) {
      notes.add(ReadNote::kUnknownBlock);
    }
    return true;
  }
  ReadNotes& notes;
  std::vector<std::uint32_t> positions;
  std::vector<std::uint32_t> counters;
  KryoFluxClocks clocks;
};

// The second pass: the flux, cut where each index fell.
struct FluxPass {
  bool block(std::uint32_t position) {
    while (next < positions.size() && position >= positions[next]) {
      cuts.push_back(track.intervals.size());
      ++next;
      // Past the last index kept, or the one that ends the flux wanted, no flux is kept.
      if (cuts.size() > static_cast<std::size_t>(kMaxRevolutionsKept) ||
          (cuts.size() > revolutions && track.intervals.size() - cuts.front() >= intervals)) {
        stopped = true;
        return false;
      }
    }
    return true;
  }
  bool flux(std::uint32_t value) { return builder.add(value); }
  bool overflow() {
    builder.carry(kKfOverflow);
    return true;
  }
  bool oob(std::uint8_t, const std::uint8_t*, std::size_t, std::uint32_t) { return true; }
  const std::vector<std::uint32_t>& positions;
  FluxTrack& track;
  FluxBuilder& builder;
  std::size_t revolutions = 0;
  std::size_t intervals = 0;
  std::size_t next = 0;
  std::vector<std::size_t> cuts;
  bool stopped = false;
};

// Cuts the track's intervals to the revolutions between the indexes at cuts, each with its
// length from the index counters, or from its intervals where the counter did not move.
void cutRevolutions(const std::vector<std::size_t>& cuts, const OobPass& oobs, FluxTrack& track,
                    ReadNotes& notes) {
  auto& intervals = track.intervals;
  if (cuts.empty()) {
    notes.add(ReadNote::kNoIndex);
    track.revolutionStarts.push_back(0);
    track.revolutionNs.push_back(0);
  } else if (cuts.size() == 1) {
    intervals.erase(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(cuts[0]));
    track.revolutionStarts.push_back(0);
    track.revolutionNs.push_back(0);
  } else {
    intervals.resize(cuts.back());
    intervals.erase(intervals.begin(), intervals.begin() + static_cast<std::ptrdiff_t>(cuts[0]));
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
      track.revolutionStarts.push_back(cuts[k] - cuts[0]);
      const std::uint32_t ticks = oobs.counters[k + 1] - oobs.counters[k];
      double ns = ticks * 1e9 / oobs.clocks.indexHz;
      if (ticks == 0) {
        std::uint64_t sum = 0;
        for (std::size_t i = cuts[k]; i < cuts[k + 1]; ++i) sum += intervals[i - cuts[0]];
        ns = static_cast<double>(sum) * track.tickNs;
      }
      track.revolutionNs.push_back(ns);
    }
  }
}

}  // namespace

bool parseKryoFluxName(const std::string& fileName, int* track, int* head) {
  const std::size_t slash = fileName.find_last_of("/\\");
  const std::string name = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  // At least "NN.H.raw".
  constexpr std::size_t kSuffix = 6;
  if (name.size() < kSuffix + 2) return false;
  const std::size_t dot = name.size() - kSuffix;
  std::string extension = name.substr(dot + 2);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (name[dot] != '.' || (name[dot + 1] != '0' && name[dot + 1] != '1') || extension != ".raw") {
    return false;
  }
  std::size_t first = dot;
  while (first > 0 && std::isdigit(static_cast<unsigned char>(name[first - 1])) != 0) --first;
  // Two digits or more, and few enough for an int.
  if (dot - first < 2 || dot - first > 6) return false;
  int number = 0;
  for (std::size_t i = first; i < dot; ++i) number = number * 10 + (name[i] - '0');
  *track = number;
  *head = name[dot + 1] - '0';
  return true;
}

bool looksLikeKryoFluxStream(const std::uint8_t* bytes, std::size_t size) {
  const std::size_t end = std::min<std::size_t>(size, kKfProbeBytes);
  std::size_t at = 0;
  while (at < end) {
    const std::uint8_t op = bytes[at];
    if (op != kKfOob) {
      at += op <= kKfFlux2Last || op == kKfNop2 ? 2 : op == kKfNop3 || op == kKfFlux3 ? 3 : 1;
      continue;
    }
    if (at + KfOobHead::kSize > size) return false;
    const std::uint8_t type = KfOobHead::Type::get(bytes + at);
    const std::size_t length = static_cast<std::size_t>(KfOobHead::Size::get(bytes + at));
    if (type == kKfOobStreamInfo) return length == KfStreamPayload::kSize;
    if (type == kKfOobKfInfo) {
      return length > 0 && at + KfOobHead::kSize < size &&
             std::isprint(bytes[at + KfOobHead::kSize]) != 0;
    }
    if (type != kKfOobIndex && type != kKfOobStreamEnd) return false;
    at += KfOobHead::kSize + length;
  }
  return false;
}

bool readKryoFluxStream(ByteSource& source, FluxTrack& track, ReadNotes& notes,
                        KryoFluxClocks* clocks, KryoFluxReach* reach) {
  if (reach != nullptr) reach->more = false;
  const int cylinder = track.cylinder;
  const int head = track.head;
  track = FluxTrack();
  track.cylinder = cylinder;
  track.head = head;
  std::uint8_t probe[kKfProbeBytes];
  const std::size_t probed = source.readUpTo(0, probe, sizeof probe);
  if (!looksLikeKryoFluxStream(probe, probed)) return false;

  OobPass oobs{notes, {}, {}, {}};
  walkStream(source, oobs, notes);
  if (clocks != nullptr) *clocks = oobs.clocks;
  track.tickNs = 1e9 / oobs.clocks.sampleHz;

  // A revolution runs from one index to the next: the ones wanted end at index wanted + 1.
  const std::size_t wanted = static_cast<std::size_t>(
      std::max(reach != nullptr ? reach->revolutions : kMaxRevolutionsKept, 1));
  FluxBuilder builder(track, notes);
  FluxPass fluxes{
      oobs.positions, track, builder, wanted, reach != nullptr ? reach->intervals : 0, 0, {},
      false};
  // The first pass said what the walk met; the builder says what the flux held.
  ReadNotes walkedAgain;
  walkStream(source, fluxes, walkedAgain);
  // Indexes the stream does not reach fall at its end.
  while (!fluxes.stopped && fluxes.next < oobs.positions.size() &&
         fluxes.cuts.size() <= static_cast<std::size_t>(kMaxRevolutionsKept)) {
    fluxes.cuts.push_back(track.intervals.size());
    ++fluxes.next;
  }
  if (reach != nullptr) reach->more = fluxes.stopped && fluxes.next < oobs.positions.size();

  cutRevolutions(fluxes.cuts, oobs, track, notes);
  builder.finish();
  return true;
}

std::vector<KryoFluxFile> listKryoFluxFolder(const std::string& folder) {
  std::vector<KryoFluxFile> files;
  for (std::string& path : regularFilesIn(folder)) {
    KryoFluxFile file;
    if (!parseKryoFluxName(fileNameOf(path), &file.track, &file.head)) continue;
    file.path = std::move(path);
    files.push_back(std::move(file));
  }
  std::sort(files.begin(), files.end(), [](const KryoFluxFile& a, const KryoFluxFile& b) {
    return a.track != b.track ? a.track < b.track : a.head < b.head;
  });
  return files;
}

DriveStepping steppingFromTracks(const std::vector<int>& driveTracks) {
  bool beyondZero = false;
  for (int track : driveTracks) {
    if (track % 2 != 0) return DriveStepping::kOneToOne;
    if (track > 0) beyondZero = true;
  }
  return beyondZero ? DriveStepping::kEveryOtherTrack : DriveStepping::kOneToOne;
}

DriveStepping steppingFromIds(const std::vector<TrackCylinder>& reads) {
  bool odd = false;
  bool beyondZero = false;
  for (const TrackCylinder& read : reads) {
    if (read.idCylinder != read.driveTrack / 2) return DriveStepping::kOneToOne;
    if (read.driveTrack % 2 != 0) odd = true;
    if (read.driveTrack > 1) beyondZero = true;
  }
  if (!beyondZero) return DriveStepping::kOneToOne;
  return odd ? DriveStepping::kEachTrackTwice : DriveStepping::kEveryOtherTrack;
}
