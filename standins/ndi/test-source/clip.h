#pragma once

// The compressed video frames a test source sends: a short SpeedHQ clip made
// by ffmpeg's speedhq encoder (kept in a cache folder, made once per format),
// or frames read from files.

#include <string>
#include <vector>

#include "loopback/wire.h"

namespace ndi_test_source {

struct ClipFormat {
    int width = 0, height = 0;
    bool fields = false;  // each field encoded as a picture of its own
    bool sampling_422 = false;
    int frames = 0;  // frames of the clip (fields: twice as many pictures)
};

// The clip's pictures in sending order (fields: top, bottom, top, ...),
// made with ffmpeg into cache_dir when not there yet. Throws with a reason
// when ffmpeg fails or a picture does not have the layout NDI carries.
std::vector<ndi_loopback::Payload> load_clip(const ClipFormat& format,
                                             const std::string& cache_dir);

// One frame from a file, or one per regular file of a folder (name order).
std::vector<ndi_loopback::Payload> load_frames(const std::string& path);

}  // namespace ndi_test_source
