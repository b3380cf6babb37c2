/*
 * Turns the raw monotonic clock into whole milliseconds for measuring elapsed time, unaffected by
 * changes to the wall clock.
 */
#include <time.h>

#include "NDIFInder.h"

uint64_t milliseconds_of(int64_t seconds, int64_t nanoseconds) {
    return (static_cast<uint64_t>(seconds) * 1000000000ULL + static_cast<uint64_t>(nanoseconds)) /
           1000000ULL;
}

uint64_t NDIFinder::getMonotonicValue() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_RAW, &now);
    return milliseconds_of(now.tv_sec, now.tv_nsec);
}
