#pragma once

#include <cstdint>
#include <ctime>

#include "ndi/ndi_lib.h"

// Times as the SDK gives them: 100 ns units since the Unix epoch.
inline int64_t now_in_100ns() {
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 10000000 + ts.tv_nsec / 100;
}

// A source that asked for a synthesized time code gets the time of arrival.
inline int64_t received_timecode(int64_t sent) {
    return sent == NDIlib_send_timecode_synthesize ? now_in_100ns() : sent;
}
