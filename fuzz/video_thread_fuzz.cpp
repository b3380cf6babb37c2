// The video thread on a scripted receiver: metadata frames (tally) and frame
// records from the network, under the format handshake, with capture requests.
//
// Input: steps cut by "%%" lines, each run as one pass of the thread. A step's
// first byte says what it is: 'm' a metadata frame with the rest as its text,
// 'n' a metadata frame without text, 'v' a video frame (the rest is a frame
// record, support/frame_input.h), 'a' the application acknowledging the
// current format, 'c' a capture request, 's' the splash pushed (the captured
// frame, which the splash mode shows).

#include <filesystem>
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

constexpr const char* kCaptureFrame = "/etc/dec1_captured_frame.encoded";
constexpr const char* kCaptureInfo = "/etc/quillon-cap1-frame-info-setup.json";
constexpr uint32_t kFieldOffset = 0x200000;

// The room a frame of this type goes to; 0 for a type that is never pushed.
uint64_t room_of(NDIlib_frame_format_type_e type) {
    switch (type) {
        case NDIlib_frame_format_type_progressive:
            return NdiReceiver::codec_frame_buff_size;
        case NDIlib_frame_format_type_field_0:
            return kFieldOffset;
        case NDIlib_frame_format_type_field_1:
            return NdiReceiver::codec_frame_buff_size - kFieldOffset;
        default:
            return 0;
    }
}

// One frame from the network: its code is set; it is pushed only when the
// application has acknowledged that code and it is valid, and then a pending
// capture takes a progressive frame's bytes whole.
void video_step(NdiReceiver& engine, const fuzz::FrameInput& input) {
    const NDIlib_video_frame_v2_t& frame = input.frame;
    const uint32_t code = fuzz::expected_code(frame, false).code;
    const bool acknowledged = code != 0 && engine.decode_video_format_last == code;
    const uint64_t room = room_of(frame.frame_format_type);
    const bool pushes = acknowledged && room != 0 && fuzz::well_formed(input.bytes, room);
    const bool capture = engine.m_bCaptureEnabled;
    const bool field_0_before = engine.field_recv_check;
    std::filesystem::remove(fuzz::root().path(kCaptureFrame));

    scripted_ndi::send_video(receiver(), frame);
    run_pass(engine);

    FUZZ_CHECK(engine.decode_video_format == code);
    // Every pass starts the thread anew, which counts pushes from 0.
    if (frame.frame_format_type == NDIlib_frame_format_type_field_0) {
        FUZZ_CHECK(engine.internal_timecode == 0);
        FUZZ_CHECK(engine.field_recv_check == (pushes || field_0_before));
    } else {
        FUZZ_CHECK(engine.internal_timecode == (pushes ? 1 : 0));
    }
    const bool taken = acknowledged && room != 0;
    FUZZ_CHECK(engine.m_bCaptureEnabled == (capture && !taken));
    const bool saved = capture && taken &&
                       frame.frame_format_type == NDIlib_frame_format_type_progressive &&
                       !input.bytes.empty();
    FUZZ_CHECK(fuzz::root().exists(kCaptureFrame) == saved);
    if (saved) {
        FUZZ_CHECK(fuzz::root().read(kCaptureFrame) ==
                   std::string(input.bytes.begin(), input.bytes.end()));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MappedDecoder d;
    NdiReceiver& engine = d.engine;
    engine.decode_video_format_last = 0;
    // Nothing an earlier input captured is there to be shown.
    std::filesystem::remove(fuzz::root().path(kCaptureFrame));
    std::filesystem::remove(fuzz::root().path(kCaptureInfo));
    engine.m_pCaptureFrameFileName = kCaptureFrame;
    engine.m_pCaptureInfoFileName = kCaptureInfo;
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
                video_step(engine, *fuzz::read_frame(in));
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
