#include "supervision.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/video_timing.h"
#include "lumo/src/app/app_state.h"
#include "platform/root_path.h"
#include "small_file/small_file.h"

using namespace std::chrono_literals;

namespace {

constexpr const char* kCaptureRequest = "/tmp/quillon-dec-cap";

void start_decoding(bool& enable_decode) {
    std::puts("start_decode");
    m_NdiReceiver.start_decode();
    enable_decode = true;
}

}  // namespace

void supervision::pass() {
    vid_format = static_cast<int>(m_NdiReceiver.decode_video_format.load());
    m_rate = m_NdiReceiver.m_rate;
    const bool code_changed = vid_format != vid_format_last;
    const bool rate_changed = m_rate != m_rate_last;
    bool programmed = true;
    if (vid_format == 0) {
        // No splash could be shown (no captured frame yet, say): decoding
        // still starts, so that the engine takes its source's format.
        if (!enable_decode) start_decoding(enable_decode);
        programmed = false;
    } else if (rate_changed) {
        if (enable_decode) stop_path();
        start_path();
    } else if (!enable_decode) {
        start_path();
    } else if (code_changed) {
        in_place_path();
    } else {
        programmed = false;
    }
    if (programmed) updateWebUIStatus();
    if (vid_format != vid_format_last || m_rate != m_rate_last) updateWebUIStatus();
}

void supervision::stop_path() {
    std::puts("stop_decode");
    m_NdiReceiver.stop_decode();
    enable_decode = false;
    while (m_NdiReceiver.m_bSrcConnected && !main_exit_loop) std::this_thread::sleep_for(10ms);
}

// Runs while decoding is stopped: decoding starts also when the output rejects
// the code, so that the engine goes on following its source.
void supervision::start_path() {
    updateconnectionStatus();
    program_and_acknowledge();
    start_decoding(enable_decode);
}

void supervision::in_place_path() {
    updateconnectionStatus();
    program_and_acknowledge();
}

bool supervision::program_and_acknowledge() {
    if (m_lt8618.lt8618_config(vid_format, m_rate, false)) {
        vid_format_last = vid_format;
        m_rate_last = m_rate;
        m_NdiReceiver.decode_video_format_last = static_cast<uint32_t>(vid_format);
        return true;
    }
    // Rejected: the engine keeps holding the new code's frames back (its
    // acknowledged code stays) and the next pass tries again. Only what the
    // attempt changed is forgotten: it set the clock for this pass's rate
    // family whatever the code, and it set the output up for a code it has a
    // timing for (the transmitter then measured something else), after which
    // the output is set up for no code. A code without a timing leaves the
    // output as it was, so a return to the acknowledged code needs nothing.
    m_rate_last = m_rate;
    if (video_timing::find_video_format(static_cast<unsigned>(vid_format)) != nullptr)
        vid_format_last = 0;
    return false;
}

void take_capture_request() {
    if (!small_file::take_marker(platform::root_path(kCaptureRequest))) return;
    std::puts("Capture enable request came ");
    m_NdiReceiver.m_bCaptureEnabled = true;
}
