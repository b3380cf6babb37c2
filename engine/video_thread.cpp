// The video thread: takes compressed frames from the running receiver and hands
// them to the decoder under the format-change handshake; takes tally from
// metadata; shows the splash and fails over when the source goes quiet.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "NdiReceiver.h"
#include "platform/reg_access.h"

using platform::reg_write;

namespace {

// The longest wait for a capture, and so roughly how long the loop takes to notice a cleared
// run_decode when nothing arrives.
constexpr uint32_t kCaptureTimeoutMs = 42;
// About 0.9 s without video: the next empty capture checks for a lost source.
constexpr int kQuietCapturesBeforeLossCheck = 20;
constexpr const char* kTallyPreview = "on_preview=\"true\"";
constexpr const char* kTallyProgram = "on_program=\"true\"";

}  // namespace

// Each round captures from the running receiver, acts on the frame type and then looks at
// run_decode, so at least one round runs.
void NdiReceiver::runVideo() {
    m_bSrcConnected = false;
    m_bTallyPreview = false;
    m_bTallyProgram = false;
    {
        std::lock_guard<std::mutex> push(m_mtxFramePush);
        internal_timecode = 0;
    }
    int empty_captures = 0;
    bool splash_shown = false;

    do {
        // Read once per round, so a frame goes back to the receiver it came from even when the
        // running receiver is changed meanwhile.
        const NDIlib_recv_instance_t receiver = m_pRunningNDI_recv;
        NDIlib_metadata_frame_t metadata{};
        NDIlib_frame_type_e type = NDIlib_frame_type_none;
        // No receiver counts as an empty capture: type stays none and the sleep keeps the loop at
        // the same pace, so the loss check is still reached.
        if (receiver == nullptr)
            std::this_thread::sleep_for(std::chrono::milliseconds(kCaptureTimeoutMs));
        else
            type = NDIlib_recv_capture_v2(receiver, &video_frame, nullptr, &metadata,
                                          kCaptureTimeoutMs);

        switch (type) {
            case NDIlib_frame_type_video:
                take_video_frame(receiver);
                m_bSrcConnected = true;
                empty_captures = 0;
                // Video re-arms the splash for the next loss; metadata resets neither this nor the
                // count.
                splash_shown = false;
                break;
            case NDIlib_frame_type_none:
                // Re-armed after every check, so a quiet source costs one check
                // (and at most one ping) per 21 empty captures.
                if (++empty_captures > kQuietCapturesBeforeLossCheck) {
                    empty_captures = 0;
                    check_for_loss(splash_shown);
                }
                break;
            case NDIlib_frame_type_metadata:
                take_metadata(receiver, metadata);
                break;
            default:
                break;
        }
    } while (run_decode);

    m_bSrcConnected = false;
    {
        // The overlay register is written under the push lock, as in take_video_frame, and left
        // alone when the decoder is not mapped.
        std::lock_guard<std::mutex> push(m_mtxFramePush);
        if (decoder_mapped()) reg_write(codec_frame_info->overlay_enable, 0);
    }
    std::puts("runVideo End");
}

// A frame is handed on only when its code is nonzero and equals decode_video_format_last. On a
// mismatch the overlay goes off and the frame is dropped; this method does not update the last
// code, so that repeats until it is brought level elsewhere. Each path gives the frame back to the
// library.
void NdiReceiver::take_video_frame(NDIlib_recv_instance_t receiver) {
    const char* status;
    bool capture = false;
    {
        std::lock_guard<std::mutex> push(m_mtxFramePush);
        set_decode_video_format(video_frame);
        const uint32_t code = decode_video_format;
        codec_info_str* regs = codec_frame_info;
        if (decode_video_format_last != code) {
            if (m_stProfile.verbose_video_log) std::puts(" video formats are not matching.");
            if (regs != nullptr) reg_write(regs->overlay_enable, 0);
            status = "NDI SOURCE STATUS: Changing Video Format";
        } else if (code == 0) {
            std::puts(m_stProfile.verbose_video_log ? "video_format_not_valid."
                                                    : "VideoFormatNotValid.");
            if (regs != nullptr) reg_write(regs->overlay_enable, 0);
            status = "NDI SOURCE STATUS: Video Format Not valid";
        } else {
            update_frame_meta(video_frame);
            switch (video_frame.frame_format_type) {
                case NDIlib_frame_format_type_progressive:
                    update_frame_info_prog(video_frame);
                    // exchange clears the request as it reads it, so one request gives at most one
                    // capture. It is evaluated before the size, so an empty frame uses the request
                    // up too.
                    capture =
                        m_bCaptureEnabled.exchange(false) && video_frame.data_size_in_bytes != 0;
                    break;
                case NDIlib_frame_format_type_field_0:
                    update_frame_info_f0(video_frame);
                    m_bCaptureEnabled = false;
                    break;
                case NDIlib_frame_format_type_field_1:
                    update_frame_info_f1(video_frame);
                    m_bCaptureEnabled = false;
                    break;
                default:
                    break;
            }
            if (regs != nullptr) {
                reg_write(regs->menu_en, 0);
                reg_write(regs->menu_en_rd, 0);
                reg_write(regs->overlay_enable, 1);
            }
            status = "NDI SOURCE STATUS: Connected";
        }
    }
    // The capture writes files and takes the push lock itself, so it runs after
    // the lock is released and before the frame goes back to the library.
    if (capture)
        saveSplashScreen(video_frame.p_data, static_cast<size_t>(video_frame.data_size_in_bytes));
    // p_data belongs to the library and must not be used after this; status points to a string
    // literal and stays valid.
    NDIlib_recv_free_video_v2(receiver, &video_frame);
    set_connection_status(status);
}

// Both flags follow the latest metadata: a text without the matching attribute set to true clears
// the flag. Null data is read as empty text.
void NdiReceiver::take_metadata(NDIlib_recv_instance_t receiver,
                                NDIlib_metadata_frame_t& metadata) {
    const char* text = metadata.p_data != nullptr ? metadata.p_data : "";
    if (m_stProfile.verbose_video_log) std::printf(" NDIlib_frame_type_metadata %s\n", text);
    m_bTallyPreview = std::strstr(text, kTallyPreview) != nullptr;
    m_bTallyProgram = std::strstr(text, kTallyProgram) != nullptr;
    NDIlib_recv_free_metadata(receiver, &metadata);
}

// A source is gone when it answered pings before and does not now, or when the
// running receiver has lost its connection to it.
bool NdiReceiver::running_source_gone(bool secondary) {
    // Copied under the lock, so the ping runs without holding it.
    std::string address;
    {
        std::lock_guard<std::mutex> status(m_mtxStatus);
        address = secondary ? m_sSecSrcIp : m_sMainSrcIp;
    }
    const bool ping_supported = secondary ? m_bSecSrcPingSupported : m_bMainSrcPingSupported;
    if (ping_supported && !CheckSourcePresence(address)) return true;
    // The connection count comes from the running receiver whatever secondary says, so the
    // argument must match the source now running.
    const NDIlib_recv_instance_t receiver = m_pRunningNDI_recv;
    return receiver == nullptr || NDIlib_recv_get_no_connections(receiver) == 0;
}

// Puts up the splash when the running source is gone, then moves from the main source to the
// secondary one if that is present. It does not move back.
void NdiReceiver::check_for_loss(bool& splash_shown) {
    const bool on_secondary = m_bRunningSecSource;
    if (on_secondary && !m_bSecSourcePresent) return;

    // Holds the answer for the main source if it was asked for in this check, so the failover
    // below does not ping again. It stays empty when the splash was already up, and the source is
    // then checked there.
    std::optional<bool> main_gone;
    if (!splash_shown) {
        const bool gone = running_source_gone(on_secondary);
        if (!on_secondary) main_gone = gone;
        if (gone) {
            std::puts(on_secondary ? " Failover Source Data is none "
                                   : " Main Source Data is none ");
            m_bSrcConnected = false;
            // A false result means that the next check tries the splash again.
            splash_shown = sentSplashScreen();
        }
    }

    if (on_secondary || !m_bSecSourcePresent) return;
    const NDIlib_recv_instance_t secondary = m_pSecNDI_recv;
    if (secondary == nullptr) return;
    if (main_gone ? *main_gone : running_source_gone(false)) {
        // The loop in runVideo picks up the new receiver at its next round.
        m_bRunningSecSource = true;
        m_pRunningNDI_recv = secondary;
    }
}
