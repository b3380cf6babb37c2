// The video thread on a scripted receiver: metadata frames (tally) and frame
// records from the network, under the format handshake, with capture requests.
//
// Input: steps cut by "%%" lines, each run as one pass of the thread. A step's
// first byte says what it is: 'm' a metadata frame with the rest as its text,
// 'n' a metadata frame without text, 'v' a video frame (the rest is a frame
// record, support/frame_input.h), 'a' the application acknowledging the
// current format, 'c' a capture request, 's' the splash pushed (the captured
// frame, which the splash mode shows).

#include <string>
#include <string_view>

#include "frame_input.h"
#include "scripted_ndi.h"

namespace {

constexpr size_t kMaxSteps = 8;

NDIlib_recv_instance_t receiver() {
    static scripted_ndi::Receiver r;
    return r.instance();
}

// Runs the thread on the one scripted frame until a capture comes back empty;
// the frame has then been handed back to the library.
void run_pass(NdiReceiver& engine) {
    scripted_ndi::stop_after_empty_captures(1, &engine.run_decode);
    engine.m_pRunningNDI_recv = receiver();
    engine.run_decode = true;
    engine.runVideo();
    FUZZ_CHECK(scripted_ndi::frames_returned() == 1);
    scripted_ndi::reset();
}

void metadata_step(NdiReceiver& engine, const char* text) {
    scripted_ndi::send_metadata(receiver(), text);
    run_pass(engine);
    // Tally is on where the metadata names it, as a C string ends at its zero.
    const std::string_view seen = text != nullptr ? text : "";
    FUZZ_CHECK(engine.m_bTallyPreview == (seen.find("on_preview=\"true\"") != seen.npos));
    FUZZ_CHECK(engine.m_bTallyProgram == (seen.find("on_program=\"true\"") != seen.npos));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MappedDecoder d;
    NdiReceiver& engine = d.engine;
    engine.decode_video_format_last = 0;
    engine.m_pCaptureFrameFileName = "/etc/dec1_captured_frame.encoded";
    engine.m_pCaptureInfoFileName = "/etc/quillon-cap1-frame-info-setup.json";
    engine.m_eSplashScreenMode = captured_frame;
    for (const std::string& step : fuzz::parts(data, size, kMaxSteps)) {
        if (step.empty()) continue;
        const std::string rest = step.substr(1);
        switch (step[0]) {
            case 'm':
                metadata_step(engine, rest.c_str());
                break;
            case 'n':
                metadata_step(engine, nullptr);
                break;
            case 'v': {
                fuzz::FieldReader in(reinterpret_cast<const uint8_t*>(rest.data()), rest.size());
                const auto input = fuzz::read_frame(in);
                scripted_ndi::send_video(receiver(), input->frame);
                run_pass(engine);
                break;
            }
            case 'a':
                engine.decode_video_format_last = engine.decode_video_format.load();
                break;
            case 'c':
                engine.m_bCaptureEnabled = true;
                break;
            case 's':
                engine.sentSplashScreen();
                break;
        }
    }
    return 0;
}
