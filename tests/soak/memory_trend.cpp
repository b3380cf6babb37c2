/*
 * Computes a growth figure from the slopes of all sample pairs, taking the sample index as time,
 * so time and memory grow quadratically.
 */
#include "memory_trend.h"

#include <algorithm>

namespace soak {

std::optional<double> trend_growth_kib(const std::vector<std::size_t>& samples_kib) {
    const std::size_t n = samples_kib.size();
    if (n < kTrendSamples) return std::nullopt;
    std::vector<double> slopes;
    slopes.reserve(n * (n - 1) / 2);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 1; j < n; ++j)
            slopes.push_back(
                (static_cast<double>(samples_kib[j]) - static_cast<double>(samples_kib[i])) /
                static_cast<double>(j - i));
    // An even count takes the upper middle slope: 8 samples give 28 slopes, index 14.
    const auto middle = slopes.begin() + static_cast<std::ptrdiff_t>(slopes.size() / 2);
    std::nth_element(slopes.begin(), middle, slopes.end());
    // Ten samples span nine steps, so a slope of 200 gives 1800.
    return *middle * static_cast<double>(n - 1);
}

}  // namespace soak
