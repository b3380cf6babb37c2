#include "poll_step.h"

#include <unistd.h>

#include <cstdio>

#include "dashboard_status.h"
#include "dual/app/app_state.h"
#include "platform/root_path.h"
#include "small_file/small_file.h"

namespace {

struct poll_decoder {
    NdiReceiver& engine;
    lt8618& transmitter;
    int output;  // third argument of lt8618SetVideoFormat
    bool& running;
    Decode_info& format_holder;
    Decode_info_2& connection_holder;
    void (*write_status_file)();
    const char* capture_marker;
    const char* rate_line;
    const char* format_line;
    const char* program_line;
    const char* code_only_line;
    // Kept from pass to pass.
    bool m_rate_last = true;
    uint32_t vid_format = 0;
    uint32_t vid_format_last = 0;
};

poll_decoder decoders[] = {
    {m_NdiReceiver, m_lt8618, 0, enable_decode, objDecodeObj_0, objDecodeObj_2,
     write_decode_status_file, "/tmp/quillon-dec1-cap", "m_rate %x\n", "vid_format %x\n",
     "\t\t\t\t\t\t-----------------elseif 1 condition-----------------------",
     "\t\t\t\t\t\t\t\telse condition"},
    {m_NdiReceiver2, m_lt86182, 1, enable_decode2, objDecodeObj_1, objDecodeObj_3,
     write_decode2_status_file, "/tmp/quillon-dec2-cap", "m_rate%x\n", "vid_format%x\n",
     "\t\t\t\t\t\t-----------------elseif 2 condition-----------------------",
     "\t\t\t\t\t\t-----------------else 2 condition-----------------------"},
};

// Short sleeps that end when the program is told to stop.
void sleep_unless_exiting(useconds_t total) {
    constexpr useconds_t kSlice = 20000;
    for (useconds_t slept = 0; slept < total && !main_exit_loop; slept += kSlice) usleep(kSlice);
}

void report_format(poll_decoder& d) {
    updateWebUIStatus(static_cast<int>(d.vid_format), &d.format_holder, &d.engine);
}

void report_connection(poll_decoder& d) { updateconnectionStatus(&d.connection_holder, &d.engine); }

bool program_output(poll_decoder& d) {
    return d.transmitter.lt8618SetVideoFormat(d.vid_format, d.transmitter.out_rgb, d.output);
}

void start(poll_decoder& d) {
    std::puts("start_decode");
    d.engine.start_decode();
    d.running = true;
}

void program_path(poll_decoder& d, bool rate) {
    std::puts(d.program_line);
    if (rate == d.m_rate_last && d.running) {
        // Only the code changed: the output follows without a restart.
        std::puts(d.code_only_line);
        report_connection(d);
        if (program_output(d)) {
            d.m_rate_last = rate;
            d.vid_format_last = d.vid_format;
            d.engine.decode_video_format_last = d.vid_format;
        }
        return;
    }
    if (d.running) {
        std::puts("stop_decode");
        d.engine.stop_decode();
        d.running = false;
        while (d.engine.m_bSrcConnected && !main_exit_loop) usleep(10000);
    }
    report_connection(d);
    if (program_output(d)) {
        d.m_rate_last = rate;
        d.engine.decode_video_format_last = d.vid_format;
        d.vid_format_last = d.vid_format;
        start(d);
    }
}

// Code 0 is acknowledged without touching the output. A decoder the loop
// stopped for a clock change meanwhile starts again at once: stopped, its
// engine would never see the source's next valid code.
void zero_path(poll_decoder& d) {
    d.vid_format_last = d.vid_format;
    d.engine.decode_video_format_last = 0;
    report_format(d);
    if (!d.running) start(d);
}

void take_capture_request(poll_decoder& d) {
    if (!small_file::take_marker(platform::root_path(d.capture_marker))) return;
    std::puts("Capture enable request came ");
    d.engine.m_bCaptureEnabled = true;
}

void tail(poll_decoder& d) {
    sleep_unless_exiting(1000000);
    report_connection(d);
    d.write_status_file();
    if (d.engine.m_nScreenSaverMode != d.engine.m_eSplashScreenMode)
        d.engine.UpdateSplashScreenBuffer(d.engine.m_nScreenSaverMode);
    take_capture_request(d);
}

void poll_step(poll_decoder& d, bool rate) {
    NdiReceiver& e = d.engine;
    d.transmitter.out_rgb = e.m_nColorSpace != 0;
    // One read decides the step: a code arriving later is seen by the next.
    d.vid_format = e.decode_video_format;
    if (rate != d.m_rate_last) std::printf(d.rate_line, static_cast<unsigned>(rate));

    enum class path { zero, program, tail } next;
    if (d.vid_format != d.vid_format_last) {
        std::printf(d.format_line, d.vid_format);
        next = d.vid_format == 0 ? path::zero : path::program;
    } else if (d.vid_format == 0) {
        next = path::zero;
    } else if (rate != d.m_rate_last || !d.running) {
        next = path::program;
    } else {
        next = path::tail;
    }

    if (next == path::tail) return tail(d);
    if (next == path::zero) {
        zero_path(d);
    } else {
        program_path(d, rate);
        report_format(d);
    }
    // A code the output refused, or a flag it was not set for, is reported
    // once more.
    if (d.vid_format != d.vid_format_last || rate != d.m_rate_last) report_format(d);
    tail(d);
}

}  // namespace

void decoder_0(bool m_rate) { poll_step(decoders[0], m_rate); }
void decoder_1(bool m_rate) { poll_step(decoders[1], m_rate); }
