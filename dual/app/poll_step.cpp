#include "poll_step.h"

#include <unistd.h>

#include <cstdio>

#include "app_state.h"
#include "platform/root_path.h"

namespace {

struct poll_decoder {
    NdiReceiver& engine;
    lt8618& transmitter;
    int output;  // third argument of lt8618SetVideoFormat
    bool& running;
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
    {m_NdiReceiver, m_lt8618, 0, enable_decode, "/tmp/quillon-dec1-cap", "m_rate %x\n",
     "vid_format %x\n", "\t\t\t\t\t\t-----------------elseif 1 condition-----------------------",
     "\t\t\t\t\t\t\t\telse condition"},
    {m_NdiReceiver2, m_lt86182, 1, enable_decode2, "/tmp/quillon-dec2-cap", "m_rate%x\n",
     "vid_format%x\n", "\t\t\t\t\t\t-----------------elseif 2 condition-----------------------",
     "\t\t\t\t\t\t-----------------else 2 condition-----------------------"},
};

bool program_output(poll_decoder& d) {
    return d.transmitter.lt8618SetVideoFormat(d.vid_format, d.transmitter.out_rgb, d.output);
}

void program_path(poll_decoder& d, bool rate) {
    std::puts(d.program_line);
    if (rate == d.m_rate_last && d.running) {
        // Only the code changed: the output follows without a restart.
        std::puts(d.code_only_line);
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
    if (program_output(d)) {
        d.m_rate_last = rate;
        d.engine.decode_video_format_last = d.vid_format;
        d.vid_format_last = d.vid_format;
        std::puts("start_decode");
        d.engine.start_decode();
        d.running = true;
    }
}

void take_capture_request(poll_decoder& d) {
    const std::string marker = platform::root_path(d.capture_marker);
    FILE* f = std::fopen(marker.c_str(), "r");
    if (f == nullptr) return;
    std::fclose(f);
    std::puts("Capture enable request came ");
    d.engine.m_bCaptureEnabled = true;
    std::remove(marker.c_str());
}

void tail(poll_decoder& d) {
    sleep(1);
    if (d.engine.m_nScreenSaverMode != d.engine.m_eSplashScreenMode)
        d.engine.UpdateSplashScreenBuffer(d.engine.m_nScreenSaverMode);
    take_capture_request(d);
}

void poll_step(poll_decoder& d, bool rate) {
    NdiReceiver& e = d.engine;
    d.transmitter.out_rgb = e.m_nColorSpace != 0;
    d.vid_format = e.decode_video_format;
    if (rate != d.m_rate_last) std::printf(d.rate_line, static_cast<unsigned>(rate));

    enum class path { zero, report, program, tail } next;
    if (d.vid_format != d.vid_format_last) {
        std::printf(d.format_line, d.vid_format);
        if (e.decode_video_format == 0)
            next = path::zero;
        else if (d.vid_format == 0)
            next = path::report;
        else
            next = path::program;
    } else if (e.decode_video_format == 0) {
        next = path::zero;
    } else if (rate != d.m_rate_last) {
        next = d.vid_format_last == 0 ? path::report : path::program;
    } else if (!d.running && d.vid_format_last != 0) {
        next = path::program;
    } else {
        next = path::tail;
    }

    switch (next) {
        case path::zero:
            d.vid_format_last = d.vid_format;
            e.decode_video_format_last = 0;
            break;
        case path::program:
            program_path(d, rate);
            break;
        case path::report:
        case path::tail:
            break;
    }
    tail(d);
}

}  // namespace

void decoder_0(bool m_rate) { poll_step(decoders[0], m_rate); }
void decoder_1(bool m_rate) { poll_step(decoders[1], m_rate); }
