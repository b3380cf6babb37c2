/*
 * Builds the engine's starting state and runs the life cycle of its threads. The constructors
 * prepare the frame descriptions, the splash buffer and the file names that depend on the profile.
 * For the source-management and video threads, a start raises the run flag before creating the
 * thread, and a stop clears the flag before joining it.
 */
#include "NdiReceiver.h"

namespace {

NDIlib_video_frame_v2_t initial_video_frame() {
    NDIlib_video_frame_v2_t f{};
    f.FourCC = NDIlib_FourCC_type_UYVY;
    // 30000 / 1001 is about 29.97 frames per second; fields not set here stay zero from the
    // braces.
    f.frame_rate_N = 30000;
    f.frame_rate_D = 1001;
    f.frame_format_type = NDIlib_frame_format_type_progressive;
    f.timecode = NDIlib_send_timecode_synthesize;
    return f;
}

NDIlib_audio_frame_v2_t initial_audio_frame() {
    NDIlib_audio_frame_v2_t f{};
    f.sample_rate = 48000;
    f.no_channels = 2;
    f.timecode = NDIlib_send_timecode_synthesize;
    return f;
}

NDIlib_audio_frame_interleaved_32f_t initial_interleaved_frame() {
    NDIlib_audio_frame_interleaved_32f_t f{};
    f.sample_rate = 48000;
    f.no_channels = 2;
    f.timecode = NDIlib_send_timecode_synthesize;
    return f;
}

}  // namespace

NdiReceiver::NdiReceiver() : NdiReceiver(kDualOutputProfile) {}

NdiReceiver::NdiReceiver(const engine_profile& profile)
    : m_stProfile(profile),
      video_frame(initial_video_frame()),
      m_pSplashScreen(new uint8_t[splash_buffer_size]),
      audio_frame(initial_audio_frame()),
      audio_frame_32bppf_interleaved(initial_interleaved_frame()) {
    if (m_stProfile.uhd_formats) {
        // The 4K program's own device, failover source and capture files.
        DeviceName = "default:CARD=qlndecodeplay";
        m_sSecSrcNameFileName = "/etc/quillon-fo-source-name";
        m_sSecSrcIpFileName = "/etc/quillon-fo-source-ip";
        m_pCaptureFrameFileName = "/etc/dec_captured_frame.encoded";
        m_pCaptureInfoFileName = "/etc/quillon-cap-frame-info-setup.json";
    }
    SetIpSubNet();
}

NdiReceiver::~NdiReceiver() {
    // Source management has to end first, as it owns the decode threads' handles while it runs.
    // The splash buffer goes last, once the video thread that reads it has been joined.
    if (decode_source_management_thread.joinable()) stop_decode();
    if (runVideo_thread.joinable() || runAudio_thread.joinable()) distroy_decode_threads();
    delete[] m_pSplashScreen;
    m_pSplashScreen = nullptr;
}

void NdiReceiver::start_decode() {
    decode_source_management_running = true;
    // Assigning to a handle that is still joinable terminates the program, so a running thread
    // must be stopped before another start.
    decode_source_management_thread = std::thread(&NdiReceiver::decode_source_management, this);
}

void NdiReceiver::stop_decode() {
    decode_source_management_running = false;
    if (decode_source_management_thread.joinable()) decode_source_management_thread.join();
}

void NdiReceiver::create_decode_threads() {
    run_decode = true;
    runVideo_thread = std::thread(&NdiReceiver::runVideo, this);
    if (m_stProfile.audio_with_video) start_audio();
}

void NdiReceiver::distroy_decode_threads() {
    run_decode = false;
    if (runVideo_thread.joinable()) runVideo_thread.join();
    // Called whatever the profile says, because audio may be running even when
    // create_decode_threads did not start it.
    stop_audio();
}
