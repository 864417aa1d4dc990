#include "flux_builder.h"

#include <cstdint>

namespace {

// The longest interval a FluxTrack holds; a longer run of overflow codes is cut to it.
constexpr std::uint64_t kLongestInterval = UINT32_MAX;

}  // namespace

void FluxBuilder::carry(std::uint64_t ticks) {
  pending_ += ticks;
  if (pending_ > kLongestInterval) pending_ = kLongestInterval;
}

bool FluxBuilder::add(std::uint64_t ticks) {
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

void FluxBuilder::startRevolution(double ns) {
  track_.revolutionStarts.push_back(track_.intervals.size());
  track_.revolutionNs.push_back(ns);
}

void FluxBuilder::finish() {
  auto& starts = track_.revolutionStarts;
  auto& ns = track_.revolutionNs;
  std::size_t kept = 0;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    const std::size_t end = k + 1 < starts.size() ? starts[k + 1] : track_.intervals.size();
    if (end == starts[k]) continue;
    starts[kept] = starts[k];
    ns[kept] = ns[k];
    ++kept;
  }
  starts.resize(kept);
  ns.resize(kept);
  if (track_.intervals.empty()) {
    starts.clear();
    ns.clear();
  }
}
