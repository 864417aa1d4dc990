#pragma once

#include <cstddef>
#include <cstdint>

#include "flux_track.h"
#include "read_notes.h"

// What a flux reader keeps of one track, whatever its file claims: memory is bounded by these,
// never by a header. Ten revolutions of a 2D track (250 kbit/s MFM, 300 rpm) are about 400,000
// intervals, 1.6 MB as FluxTrack holds them.

// Revolutions of one track kept at most; later ones are left out (ReadNote::kRevolutionsDropped).
inline constexpr int kMaxRevolutionsKept = 32;
// Intervals of one track kept at most, all revolutions together: 32 revolutions of a 2D track
// fit, 8 MiB of intervals (ReadNote::kIntervalsCapped past it).
inline constexpr std::size_t kMaxTrackIntervals = std::size_t{1} << 21;

// Puts together the intervals of one FluxTrack as a reader decodes them: overflow codes carried
// into the next interval, intervals of 0 folded into the next, and kMaxTrackIntervals kept.
class FluxBuilder {
 public:
  FluxBuilder(FluxTrack& track, ReadNotes& notes) : track_(track), notes_(notes) {}
  // Adds ticks to the interval in progress without ending it (an overflow code).
  void carry(std::uint64_t ticks) {
    pending_ += ticks;
    if (pending_ > kLongestInterval) pending_ = kLongestInterval;
  }
  // Ends the interval in progress with ticks more; false once the track is full. Inline: a
  // reader calls it for every flux value.
  [[nodiscard]] bool add(std::uint64_t ticks) {
    if (full()) {
      notes_.add(ReadNote::kIntervalsCapped);
      return false;
    }
    carry(ticks);
    if (pending_ == 0) {
      notes_.add(ReadNote::kZeroIntervals);
      return true;
    }
    track_.intervals.push_back(static_cast<std::uint32_t>(pending_));
    pending_ = 0;
    return true;
  }
  // The track holds kMaxTrackIntervals intervals.
  bool full() const { return track_.intervals.size() >= kMaxTrackIntervals; }
  // Starts a revolution at the next interval, measured at ns (0 when unknown).
  void startRevolution(double ns);
  // Leaves out revolutions that hold no interval, and says one revolution as an empty list.
  void finish();

 private:
  // The longest interval a FluxTrack holds; a longer run of overflow codes is cut to it.
  static constexpr std::uint64_t kLongestInterval = UINT32_MAX;

  FluxTrack& track_;
  ReadNotes& notes_;
  std::uint64_t pending_ = 0;
};
