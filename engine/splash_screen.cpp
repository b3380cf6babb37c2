// Splash screens: a stored compressed frame pushed like a stream frame while the
// output has no picture, with the on-screen text shown over it.

#include <chrono>
#include <cstdio>
#include <mutex>
#include <span>
#include <thread>

#include "NdiReceiver.h"
#include "capture_fourcc.h"
#include "platform/reg_access.h"
#include "platform/root_path.h"
#include "small_file/small_file.h"

using platform::reg_write;

namespace {

constexpr const char* kBlackSplashFile = "/etc/black.encoded";
constexpr const char* kStillSplashFile = "/etc/still.encoded";
constexpr int kSplashWidth = 1920;
constexpr int kSplashHeight = 1080;
constexpr int kSplashRateN = 30000;
constexpr auto kFormatRetryPause = std::chrono::milliseconds(100);

// Settings other than the two named ones, unknown numbers included, give the black screen.
splash_screen_mode mode_for_setting(int setting) {
    switch (setting) {
        case quillon_screen:
            return quillon_screen;
        case captured_frame:
            return captured_frame;
        default:
            return black_screen;
    }
}

}  // namespace

// Allocates once: a second call returns false and keeps the buffer with its frame.
bool NdiReceiver::initSplashScreen() {
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    if (m_pSplashScreen != nullptr) return false;
    m_pSplashScreen = new uint8_t[splash_buffer_size];
    return true;
}

void NdiReceiver::deinitializeSplashScreen() {
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    delete[] m_pSplashScreen;
    m_pSplashScreen = nullptr;
    // A length of 0 makes sentSplashScreen() return false before it describes the freed buffer.
    m_nSplashScreenBufferSize = 0;
}

// The caller holds m_mtxFramePush. A file that is missing or not a regular
// file leaves the splash as it was; one too big for the buffer, or that fails
// halfway, leaves nothing to show.
void NdiReceiver::read_splash_file(const char* path) {
    if (path == nullptr || m_pSplashScreen == nullptr) return;
    const std::span<char> buffer(reinterpret_cast<char*>(m_pSplashScreen), splash_buffer_size - 1);
    size_t length = 0;
    switch (small_file::read_into(platform::root_path(path), buffer, length)) {
        case small_file::outcome::missing:
        case small_file::outcome::not_regular:
            return;
        default:
            m_nSplashScreenBufferSize = static_cast<int32_t>(length);
    }
}

// Replaces only the bytes and their length; the mode and the capture format stay, unlike in
// load_splash().
size_t NdiReceiver::loadSplashScreenFile(const char* filename) {
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    read_splash_file(filename);
    return 0;
}

// The file, its description and the mode change together, so a push never sees
// one load's frame with another's format.
void NdiReceiver::load_splash(splash_screen_mode mode) {
    std::optional<capture_frame_format> format;
    // Without a description the former capture format stays, and the size check in
    // sentSplashScreen() then decides whether the new frame may go with it.
    if (mode == captured_frame) format = read_capture_info();
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    switch (mode) {
        case quillon_screen:
            read_splash_file(kStillSplashFile);
            break;
        case captured_frame:
            read_splash_file(m_pCaptureFrameFileName);
            if (format) m_stCaptureFormat = *format;
            break;
        default:
            read_splash_file(kBlackSplashFile);
            break;
    }
    m_eSplashScreenMode = mode;
}

// The caller holds m_mtxFramePush.
NDIlib_video_frame_v2_t NdiReceiver::splash_frame_description() const {
    // The braces zero the fields not set below. p_data points into the shared buffer, so the
    // description holds only while the caller keeps the lock.
    NDIlib_video_frame_v2_t frame{};
    if (m_eSplashScreenMode == captured_frame) {
        frame.xres = m_stCaptureFormat.width;
        frame.yres = m_stCaptureFormat.height;
        frame.FourCC = capture_fourcc_of(m_stCaptureFormat.FourCC);
        frame.frame_rate_N = m_stCaptureFormat.frameRateN;
        frame.frame_rate_D = m_stCaptureFormat.frameRateD;
    } else {
        frame.xres = kSplashWidth;
        frame.yres = kSplashHeight;
        frame.FourCC = NDIlib_FourCC_type_UYVY;
        frame.frame_rate_N = kSplashRateN;
        frame.frame_rate_D = static_cast<int>(m_stProfile.splash_frame_rate_d);
    }
    frame.picture_aspect_ratio = 0;
    frame.frame_format_type = NDIlib_frame_format_type_progressive;
    frame.timecode = NDIlib_send_timecode_synthesize;
    frame.p_data = m_pSplashScreen;
    frame.data_size_in_bytes = m_nSplashScreenBufferSize;
    frame.p_metadata = nullptr;
    frame.timestamp = 0;
    return frame;
}

// Pushes the loaded frame once, or returns false so that the caller can try again. The push needs
// the format code just set to equal decode_video_format_last. On a mismatch the overlay and menu
// are switched off and the call waits 100 ms, with the lock already released so that other pushes
// are not held up.
bool NdiReceiver::sentSplashScreen() {
    {
        std::lock_guard<std::mutex> push(m_mtxFramePush);
        if (!decoder_mapped()) return false;
        const bool captured = m_eSplashScreenMode == captured_frame;
        // lineStrides is compared with the byte length of the whole stored frame, so a captured
        // file whose size differs from its description is not pushed.
        if (captured && m_nSplashScreenBufferSize != m_stCaptureFormat.lineStrides) {
            std::puts("capture buffer size is not matching with line strides.");
            return false;
        }
        // Reached when no file was ever loaded or the last one was too big for the buffer.
        if (m_nSplashScreenBufferSize == 0) return false;

        const NDIlib_video_frame_v2_t splash = splash_frame_description();
        NDIlib_video_frame_v2_t sampling = splash;
        // The stored black and still frames are 4:2:2 whatever their description says.
        if (!captured) sampling.FourCC = NDIlib_FourCC_type_SHQ2_highest_bandwidth;
        update_frame_meta(sampling);
        // The copy with the changed FourCC goes to update_frame_meta() alone; the format code is
        // set from the unchanged description.
        set_decode_video_format(splash);

        codec_info_str& regs = *codec_frame_info;
        const uint32_t code = decode_video_format;
        // A code of 0 is not pushed even when both values are 0.
        if (code != 0 && decode_video_format_last == code) {
            if (!update_frame_info_prog(splash)) return false;
            const int w = splash.xres;
            const int h = splash.yres;
            // Integer arithmetic on the frame size: 1920x1080 gives 1080 - 270 = 810 here and 480
            // - 128 = 352 for menu_mem_pix; 3840x2160 gives 1620 and 960 - 256 = 704.
            reg_write(regs.menu_mem_lin, h - h / 4);
            reg_write(regs.overlay_enable, 1);
            reg_write(regs.menu_mem_pix, h <= kSplashHeight ? w / 4 - 128 : w / 4 - 256);
            reg_write(regs.menu_en, 1);
            reg_write(regs.menu_en_rd, 1);
            return true;
        }
        reg_write(regs.overlay_enable, 0);
        reg_write(regs.menu_en, 0);
        reg_write(regs.menu_en_rd, 0);
        std::puts("splash screen format is not matching with last  format.");
    }
    // Paces the retries while the application sets the output up for the splash.
    std::this_thread::sleep_for(kFormatRetryPause);
    return false;
}

// Loads the wanted splash and pushes it at once unless a source is connected, in which case
// loading is enough for true. If the push fails, the previous mode is loaded again from its file,
// so its bytes are those on disk now, and the result is false.
bool NdiReceiver::UpdateSplashScreenBuffer(int& nMode) {
    // Taken before load_splash() overwrites the mode, as the fallback below goes back to it.
    const splash_screen_mode previous = m_eSplashScreenMode;
    load_splash(mode_for_setting(nMode));
    if (m_bSrcConnected) return true;
    if (sentSplashScreen()) return true;
    load_splash(mode_for_setting(previous));
    return false;
}
