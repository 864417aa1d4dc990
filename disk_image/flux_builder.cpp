/*
 * Records where each revolution begins in the interval list, then compacts those records in place.
 */
#include "flux_builder.h"

#include <cstdint>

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
    // The next start is equal when a revolution is empty: starts {0, 5, 5} over 9 intervals become
    // {0, 5}, with the third one's time.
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
