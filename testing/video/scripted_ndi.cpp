/*
 * Answers the NDI receive calls from scripts held in memory, one queue per receiver. The send
 * functions add frames, NDIlib_recv_capture_v2 takes them off on the thread under test, and the
 * free functions count them as handed back. Everything shares one State under one mutex, and its
 * condition variable wakes wait_until_all_returned. The State outlives a single test, so reset
 * clears it between them.
 */
#include "scripted_ndi.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace scripted_ndi {
namespace {

// The type says which payload counts. has_text tells a null text from an empty one, as both are
// stored as "".
struct Scripted {
    NDIlib_frame_type_e type;
    NDIlib_video_frame_v2_t video;
    NDIlib_audio_frame_v2_t audio;
    std::string text;
    bool has_text;
};

struct State {
    std::mutex mtx;
    std::condition_variable cv;
    std::map<NDIlib_recv_instance_t, std::deque<Scripted>> scripts;
    std::map<NDIlib_recv_instance_t, int> connections;
    std::map<NDIlib_recv_instance_t, int> queries;
    int outstanding = 0;  // scripted or handed out, not yet handed back
    int captures = 0;
    int returned = 0;
    int empty = 0;
    int stop_at = -1;
    std::atomic<bool>* run_flag = nullptr;
};

State& state() {
    static State s;
    return s;
}

void script(NDIlib_recv_instance_t r, Scripted s) {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mtx);
    st.scripts[r].push_back(std::move(s));
    // Raised under the same lock as the push, so no capture can take a frame that is not yet
    // counted.
    ++st.outstanding;
}

void hand_back() {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mtx);
    --st.outstanding;
    ++st.returned;
    st.cv.notify_all();
}

}  // namespace

void send_video(NDIlib_recv_instance_t r, const NDIlib_video_frame_v2_t& frame) {
    script(r, {NDIlib_frame_type_video, frame, {}, {}, false});
}

void send_audio(NDIlib_recv_instance_t r, const NDIlib_audio_frame_v2_t& frame) {
    script(r, {NDIlib_frame_type_audio, {}, frame, {}, false});
}

void send_metadata(NDIlib_recv_instance_t r, const char* text) {
    script(r, {NDIlib_frame_type_metadata, {}, {}, text ? text : "", text != nullptr});
}

void set_connections(NDIlib_recv_instance_t r, int connections) {
    std::lock_guard<std::mutex> lock(state().mtx);
    state().connections[r] = connections;
}

// Counts from the last reset. The flag must outlive the captures that may clear it.
void stop_after_empty_captures(int count, std::atomic<bool>* run_flag) {
    std::lock_guard<std::mutex> lock(state().mtx);
    state().stop_at = count;
    state().run_flag = run_flag;
}

bool wait_until_all_returned(int timeout_ms) {
    State& st = state();
    std::unique_lock<std::mutex> lock(st.mtx);
    // One deadline covers both waits, so the call takes about timeout_ms in all, not twice that.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    if (!st.cv.wait_until(lock, until, [&] { return st.outstanding == 0; })) return false;
    // The next capture starts only when the thread is done with the last frame.
    const int seen = st.captures;
    // If 5 captures were seen, this returns at the sixth. A thread that has stopped capturing
    // makes it time out.
    return st.cv.wait_until(lock, until, [&] { return st.captures > seen; });
}

int empty_captures() {
    std::lock_guard<std::mutex> lock(state().mtx);
    return state().empty;
}

int connection_queries(NDIlib_recv_instance_t r) {
    std::lock_guard<std::mutex> lock(state().mtx);
    return state().queries[r];
}

int frames_returned() {
    std::lock_guard<std::mutex> lock(state().mtx);
    return state().returned;
}

// Call this when no frame is still held: one handed back later would take outstanding to -1.
void reset() {
    State& st = state();
    std::lock_guard<std::mutex> lock(st.mtx);
    st.scripts.clear();
    st.connections.clear();
    st.queries.clear();
    st.outstanding = st.returned = st.empty = st.captures = 0;
    st.stop_at = -1;
    st.run_flag = nullptr;
}

}  // namespace scripted_ndi

using scripted_ndi::state;

extern "C" {

NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t r, NDIlib_video_frame_v2_t* video,
                                           NDIlib_audio_frame_v2_t* audio,
                                           NDIlib_metadata_frame_t* metadata, uint32_t) {
    auto& st = state();
    std::unique_lock<std::mutex> lock(st.mtx);
    ++st.captures;
    st.cv.notify_all();
    auto& queue = st.scripts[r];
    if (queue.empty()) {
        ++st.empty;
        // The equality holds for one capture only, and the initial -1 never matches.
        if (st.empty == st.stop_at && st.run_flag != nullptr) *st.run_flag = false;
        // The lock is dropped before the pause so that senders and waiters are not held up, and
        // the pause keeps a polling thread from spinning.
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        return NDIlib_frame_type_none;
    }
    scripted_ndi::Scripted next = std::move(queue.front());
    // outstanding stays as it is here, since the frame now belongs to the caller and counts until
    // it is freed.
    queue.pop_front();
    if (next.type == NDIlib_frame_type_video) {
        *video = next.video;
    } else if (next.type == NDIlib_frame_type_audio) {
        *audio = next.audio;
    } else {
        // The length leaves out the terminating zero. The text is a malloc copy that
        // NDIlib_recv_free_metadata releases.
        metadata->length = static_cast<int>(next.text.size());
        metadata->timecode = 0;
        metadata->p_data = next.has_text ? strdup(next.text.c_str()) : nullptr;
    }
    return next.type;
}

void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t, const NDIlib_video_frame_v2_t*) {
    scripted_ndi::hand_back();
}

void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t, const NDIlib_audio_frame_v2_t*) {
    scripted_ndi::hand_back();
}

void NDIlib_recv_free_metadata(NDIlib_recv_instance_t, const NDIlib_metadata_frame_t* metadata) {
    std::free(metadata->p_data);
    scripted_ndi::hand_back();
}

int NDIlib_recv_get_no_connections(NDIlib_recv_instance_t r) {
    std::lock_guard<std::mutex> lock(state().mtx);
    ++state().queries[r];
    // A receiver that was never given a number gets 0, because the map creates the entry.
    return state().connections[r];
}

}  // extern "C"
