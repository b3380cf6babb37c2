#pragma once

// A scripted NDI receiver for the video thread's tests: this test program
// defines the library's receive functions itself, so each capture returns the
// next scripted frame of that receiver, and an empty script returns "no frame"
// at once. Deterministic where a network is not: counts of empty captures,
// connection queries and frames handed back.

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "ndi/ndi_lib.h"

struct NDIlib_recv_instance_type {};

namespace scripted_ndi {

struct Receiver {
    NDIlib_recv_instance_type handle;
    NDIlib_recv_instance_t instance() { return &handle; }
};

// Scripts a video frame (its bytes stay owned by the caller until handed back).
void send_video(NDIlib_recv_instance_t r, const NDIlib_video_frame_v2_t& frame);
// Scripts an audio frame (its samples stay owned by the caller until handed back).
void send_audio(NDIlib_recv_instance_t r, const NDIlib_audio_frame_v2_t& frame);
// Scripts a metadata frame; nullptr scripts one without text.
void send_metadata(NDIlib_recv_instance_t r, const char* text);
void set_connections(NDIlib_recv_instance_t r, int connections);

// When `count` empty captures have been returned in all, clears the flag (the
// engine's run_decode or audio_running), so the thread ends after that capture.
void stop_after_empty_captures(int count, std::atomic<bool>* run_flag);

// Blocks until every scripted frame has been handed back and the thread has
// come back for the next capture; false on time-out.
bool wait_until_all_returned(int timeout_ms = 20000);

int empty_captures();
int connection_queries(NDIlib_recv_instance_t r);
int frames_returned();

void reset();

}  // namespace scripted_ndi
