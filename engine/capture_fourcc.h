#pragma once

#include <cstdint>

#include "ndi/ndi_lib.h"

// The sampling code a captured frame's FourCC is stored under in its
// description: 0 SHQ0, 2 SHQ2, 3 SHQ7; any other FourCC (the lower-case
// SpeedHQ ones among them) as its 32-bit value.
inline int32_t capture_code_of(NDIlib_FourCC_video_type_e fourcc) {
    switch (fourcc) {
        case NDIlib_FourCC_type_SHQ0_highest_bandwidth:
            return 0;
        case NDIlib_FourCC_type_SHQ2_highest_bandwidth:
            return 2;
        case NDIlib_FourCC_type_SHQ7_highest_bandwidth:
            return 3;
        default:
            return static_cast<int32_t>(fourcc);
    }
}

// The FourCC a stored frame is shown with: the one it was captured with, so
// that 4:2:0 and alpha frames keep their sampling; 4:2:2 for anything unknown.
inline NDIlib_FourCC_video_type_e capture_fourcc_of(int32_t code) {
    switch (code) {
        case 0:
            return NDIlib_FourCC_type_SHQ0_highest_bandwidth;
        case 3:
            return NDIlib_FourCC_type_SHQ7_highest_bandwidth;
        case static_cast<int32_t>(NDIlib_FourCC_type_SHQ0_lowest_bandwidth):
        case static_cast<int32_t>(NDIlib_FourCC_type_SHQ2_lowest_bandwidth):
        case static_cast<int32_t>(NDIlib_FourCC_type_SHQ7_lowest_bandwidth):
            return static_cast<NDIlib_FourCC_video_type_e>(code);
        default:
            return NDIlib_FourCC_type_SHQ2_highest_bandwidth;
    }
}
