/*
 * Runs the two decoders from start-up to shutdown. Start-up wires each engine to its addresses and
 * files, maps the hardware through one descriptor, sets the shared pixel clock and shows a splash
 * frame. The main loop then polls the decoders, LEDs and settings until SIGINT sets the exit flag,
 * and reprograms the clock when either decoder's rate flag changes. Shutdown stops the decoders,
 * unmaps their memory and closes the library last.
 */
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>

#include "dashboard_status.h"
#include "dual/app/app_state.h"
#include "dual/hw/pixel_clock.h"
#include "file_replace/file_replace.h"
#include "glow.h"
#include "ndi/ndi_lib.h"
#include "platform/physmem.h"
#include "platform/root_path.h"
#include "poll_step.h"

std::atomic<bool> main_exit_loop{false};
bool enable_decode = false;
bool enable_decode2 = false;

// Built at static initialisation in this order, destroyed in the reverse one.
vd_settings m_vd_settings;
Decode_info objDecodeObj_0;
Decode_info objDecodeObj_1;
Decode_info_2 objDecodeObj_2;
Decode_info_2 objDecodeObj_3;
NdiReceiver m_NdiReceiver;
NdiReceiver m_NdiReceiver2;
// Both transmitters are on the same I2C bus and are told apart by their addresses, 0x39 and 0x3B.
lt8618 m_lt8618(0x43CA0000, "/dev/i2c-1", 0x39);
lt8618 m_lt86182(0x43CC0000, "/dev/i2c-1", 0x3B);
quillon_audio_setting m_quillon_audio_setting("/dev/i2c-0", 0x41240000);

namespace {

// What differs between the two decoders, one entry each. The strings are literals, so they stay
// valid for the whole run even where an engine keeps only the pointer.
struct decoder_wiring {
    NdiReceiver& engine;
    uint32_t info_base;
    uint32_t buffers_base;
    const char* main_name;
    const char* main_ip;
    const char* sec_name;
    const char* sec_ip;
    const char* settings;
    const char* captured_frame;
    const char* capture_info;
};

const decoder_wiring kDecoders[] = {
    {m_NdiReceiver, 0x43CB0000, 0x3E000000, "/etc/quillon-source1-name", "/etc/quillon-source1-ip",
     "/etc/quillon-source1-name-decfailover", "/etc/quillon-source1-ip-decfailover",
     "/etc/quillon-dec1-settings.json", "/etc/dec1_captured_frame.encoded",
     "/etc/quillon-cap1-frame-info-setup.json"},
    {m_NdiReceiver2, 0x43C30000, 0x3C000000, "/etc/quillon-source2-name", "/etc/quillon-source2-ip",
     "/etc/quillon-source2-name-decfailover", "/etc/quillon-source2-ip-decfailover",
     "/etc/quillon-dec2-settings.json", "/etc/dec2_captured_frame.encoded",
     "/etc/quillon-cap2-frame-info-setup.json"},
};

// Only stores values; nothing is mapped or opened here. It has to run before map_NdiReceiver_mem,
// because main passes that call the two base addresses stored here.
void wire(const decoder_wiring& w) {
    w.engine.codec_frame_info_ba = w.info_base;
    w.engine.codec_frame_buffs_ba = w.buffers_base;
    w.engine.m_sMainSrcNameFileName = w.main_name;
    w.engine.m_sMainSrcIpFileName = w.main_ip;
    w.engine.m_sSecSrcNameFileName = w.sec_name;
    w.engine.m_sSecSrcIpFileName = w.sec_ip;
    w.engine.m_pWebUISettingsFileName = w.settings;
    w.engine.m_pCaptureFrameFileName = w.captured_frame;
    w.engine.m_pCaptureInfoFileName = w.capture_info;
}

// Only stores the flag: the loop looks at it once per pass.
void sigint_handler(int) { main_exit_loop = true; }

// The flags stay zero, so SA_RESTART is not set: a blocking call such as a read from a FIFO that
// SIGINT interrupts can return with EINTR instead of resuming.
void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = sigint_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A dashboard reader that leaves between our open and write must not end
    // the program; the write just fails.
    signal(SIGPIPE, SIG_IGN);
}

// The clock synthesiser both outputs share sits on the first transmitter's bus.
constexpr unsigned char kClockSynthesiser = 0x6A;
constexpr unsigned kPixelClockBase = 148500000;

// Fills in the shared settings object and the first transmitter. The inner call has five
// arguments, so it resolves to the hardware function and does not recurse.
void External_clock_freq_change(unsigned char addr, unsigned freq, bool mrate) {
    External_clock_freq_change(m_vd_settings, m_lt8618, addr, freq, mrate);
}

}  // namespace

// Each flag is cleared once its decoder has stopped, so a second call does nothing and the
// shutdown code in main does not stop that decoder again.
void stop_decoders() {
    if (enable_decode) {
        m_NdiReceiver.stop_decode();
        enable_decode = false;
        std::puts("decode 0 stop");
    }
    if (enable_decode2) {
        m_NdiReceiver2.stop_decode();
        enable_decode2 = false;
        std::puts("decode 1 stop");
    }
}

int main() {
    // Lines reach a pipe or log as they are printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::printf("main tid is %d\n", static_cast<int>(syscall(SYS_gettid)));
    set_dashboard_prefixes();
    std::puts("\nStart Vandor Decode app\n");
    for (const auto& w : kDecoders) wire(w);
    // Status files and captured frames of a run that was killed mid-write.
    file_replace::remove_stale_temporaries(platform::root_path("/etc"));
    install_signal_handlers();
    NDIlib_initialize();
    std::puts("init ndi");

    // This one descriptor serves all the mappings below and is closed only after they are undone.
    // If opening fails, nothing is mapped yet, so only the NDI library has to be shut down.
    const int fd = platform::open_physical_memory();
    if (fd < 0) {
        std::perror("/dev/mem");
        NDIlib_destroy();
        return 1;
    }
    m_lt8618.llt8618Init(fd);
    m_lt86182.llt8618Init(fd);
    m_vd_settings.map_av_settings(fd);
    // Comes after the first transmitter's initialisation and the settings mapping because the call
    // works through both objects.
    External_clock_freq_change(kClockSynthesiser, kPixelClockBase, false);
    // The same red that glow() derives from its initial snapshot (not connected, video mode), so
    // glow() can skip writing until an input differs.
    m_vd_settings.set_ws1(32, 0, 0);
    m_vd_settings.set_ws2(32, 0, 0);
    m_quillon_audio_setting.init_audoutsel(fd);

    std::puts("map_NdiReceiver_mem");
    for (const auto& w : kDecoders)
        w.engine.map_NdiReceiver_mem(fd, w.engine.codec_frame_info_ba,
                                     w.engine.codec_frame_buffs_ba);
    // The built-in splash frame is 1920x1080p30 (code 5): taken as current and
    // acknowledged, so the splash pushed next reaches the output.
    for (const auto& w : kDecoders) {
        w.engine.decode_video_format = 5;
        w.engine.decode_video_format_last = 5;
    }
    for (const auto& w : kDecoders) w.engine.UpdateWebUISettings();
    for (const auto& w : kDecoders) {
        w.engine.UpdateSplashScreenBuffer(w.engine.m_nScreenSaverMode);
        w.engine.sentSplashScreen();
    }
    updateWebUIStatus(5, &objDecodeObj_0, &m_NdiReceiver);
    updateWebUIStatus(5, &objDecodeObj_1, &m_NdiReceiver2);

    // Both start false to match the clock set above with mrate false; the first pass reconfigures
    // only if a decoder already reports true.
    bool last_rate = false;
    bool last_rate2 = false;
    while (!main_exit_loop) {
        // Read once per pass, so the comparison, the clock choice and the poll steps all use the
        // same value even if m_rate changes meanwhile.
        const bool rate = m_NdiReceiver.m_rate;
        const bool rate2 = m_NdiReceiver2.m_rate;
        if (rate != last_rate || rate2 != last_rate2) {
            if (rate && rate2) {
                std::puts("\t\t\t\t\t\t-------------------configuring for mrate----------------\n");
            } else {
                std::puts("\t\t\t\t\t\t-------------------configuring for non mrate-----------\n");
            }
            stop_decoders();
            // The mrate clock is used only when both decoders ask for it. If the flags go from
            // false, false to true, false, the decoders are stopped and the clock is set again
            // with false; a later true, true sets it with true.
            External_clock_freq_change(kClockSynthesiser, kPixelClockBase, rate && rate2);
            last_rate = rate;
            last_rate2 = rate2;
        }
        decoder_0(rate);
        decoder_1(rate2);
        glow();
        for (const auto& w : kDecoders) w.engine.UpdateWebUISettings();
        m_quillon_audio_setting.UpdateAudioSettings();
    }

    m_lt8618.lt8618Deint();
    m_lt86182.lt8618Deint();
    // Decoding has to end before the loop below unmaps the frame memory. A decoder already stopped
    // by a rate change and not started again is skipped.
    if (enable_decode) {
        std::puts("stop_decode because of user termination");
        m_NdiReceiver.stop_decode();
    }
    if (enable_decode2) {
        std::puts("stop_decode 2 because of user termination");
        m_NdiReceiver2.stop_decode();
    }
    std::puts("unmap_NdiReceiver_mem");
    for (const auto& w : kDecoders) w.engine.unmap_NdiReceiver_mem();
    m_quillon_audio_setting.deinit_audoutsel();
    close(fd);
    std::puts("NDIlib_destroy()");
    NDIlib_destroy();
    std::puts("Stop Vandor Decode app");
    return 0;
}
