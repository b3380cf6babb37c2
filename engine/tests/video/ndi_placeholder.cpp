// Temporary: an NDI library that finds and receives nothing, so the engine
// links until the loopback library is in the tree.
#include <chrono>
#include <thread>

#include "ndi/ndi_lib.h"

extern "C" {
// Satisfies the linker with NDI functions that do no networking: initialisation succeeds, both
// create calls return null, and captures and searches come back empty. No state is kept, so the
// instance arguments are ignored and the destroy, connect and free calls have nothing to do.
bool NDIlib_initialize(void) { return true; }
void NDIlib_destroy(void) {}
NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t*, const char*) {
    return nullptr;
}
void NDIlib_recv_destroy(NDIlib_recv_instance_t) {}
void NDIlib_recv_connect(NDIlib_recv_instance_t, const NDIlib_source_t*) {}
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t, NDIlib_video_frame_v2_t*,
                                           NDIlib_audio_frame_v2_t*, NDIlib_metadata_frame_t*,
                                           uint32_t timeout_in_ms) {
    // Sleeping for the full timeout imitates a capture that waited in vain, so a thread calling
    // this in a loop does not spin.
    std::this_thread::sleep_for(std::chrono::milliseconds(timeout_in_ms));
    return NDIlib_frame_type_none;
}
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*) {}
void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t, const NDIlib_audio_frame_v2_t*) {}
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t, const NDIlib_metadata_frame_t*) {}
int NDIlib_recv_get_no_connections(NDIlib_recv_instance_t) { return 0; }
// The destination is left as the caller set it up; no samples are written.
void NDIlib_util_audio_to_interleaved_32f_v2(const NDIlib_audio_frame_v2_t*,
                                             NDIlib_audio_frame_interleaved_32f_t*) {}
NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t*, const char*) {
    return nullptr;
}
void NDIlib_find_destroy(NDIlib_find_instance_t) {}
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t, uint32_t) { return false; }
// The count is written without a check, so n must point to a valid integer. Zero goes with the
// null list.
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t, uint32_t* n) {
    *n = 0;
    return nullptr;
}
}
