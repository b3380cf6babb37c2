#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace soak {

// How much a program's memory grew over a run, judged by its trend rather
// than by two samples: a program's memory swings by a few MiB from one cycle
// to the next (which frames and pages are in flight when it is sampled), so
// two samples can differ by more than a slow leak adds in an hour. The slope
// is the median of the slopes between every two samples (Theil-Sen), which a
// few outlying samples do not move; the growth is that slope over the run.
// Nothing when there are too few samples for a trend.
std::optional<double> trend_growth_kib(const std::vector<std::size_t>& samples_kib);

// The fewest samples (cycles) a trend is judged from.
inline constexpr std::size_t kTrendSamples = 6;

}  // namespace soak
