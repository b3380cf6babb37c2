#include "memory_trend.h"

#include <gtest/gtest.h>

namespace soak {
namespace {

TEST(MemoryTrend, SwingsWithoutTrendAreNoGrowthALeakIs) {
    // The decoder's RssAnon moved between 4.4 and 6.4 MiB with no trend; the
    // first and the last sample alone would say it grew by 2 MiB.
    const std::vector<size_t> swinging = {4400, 6300, 4500, 6400, 5200,
                                          4600, 6100, 4400, 4500, 6400};
    const std::optional<double> none = trend_growth_kib(swinging);
    ASSERT_TRUE(none);
    EXPECT_LT(*none, 1024);

    // 200 KiB more every cycle under the same swing: 1.8 MiB over ten samples.
    std::vector<size_t> leaking = swinging;
    for (size_t i = 0; i < leaking.size(); ++i) leaking[i] += 200 * i;
    const std::optional<double> leak = trend_growth_kib(leaking);
    ASSERT_TRUE(leak);
    EXPECT_GT(*leak, 1024);

    EXPECT_FALSE(trend_growth_kib({4500, 6400, 4400, 6300, 5200}));
}

}  // namespace
}  // namespace soak
