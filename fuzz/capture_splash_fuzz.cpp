// The captured frame shown as a splash: the capture description read back and
// the stored frame loaded and pushed into a decoder on simulated memory.
//
// Input: the description file's text, a "%%" line, then the frame file's bytes.

#include <cstring>
#include <regex>
#include <string>

#include "frame_input.h"

namespace {

constexpr const char* kFrameFile = "/etc/dec1_captured_frame.encoded";
constexpr const char* kInfoFile = "/etc/quillon-cap1-frame-info-setup.json";
constexpr size_t kSplashBufferBytes = 8294400;

// The description as the capture writes it: six decimal texts in a fixed order.
const std::regex kWritten(
    R"re(\{"rez_x":"(-?[0-9]{1,9})","rez_y":"(-?[0-9]{1,9})","FourCC":"(-?[0-9]{1,9})",)re"
    R"re("frame_rate_N":"(-?[0-9]{1,9})","frame_rate_D":"(-?[0-9]{1,9})",)re"
    R"re("line_strides":"(-?[0-9]{1,9})"\})re");

void check_written_description(NdiReceiver& engine, const std::string& text) {
    std::smatch m;
    if (text.size() > 512 || !std::regex_match(text, m, kWritten)) return;
    FUZZ_CHECK(engine.readCaptureFormat());
    const capture_frame_format& f = engine.m_stCaptureFormat;
    const int32_t read[] = {f.width, f.height, f.FourCC, f.frameRateN, f.frameRateD, f.lineStrides};
    for (size_t k = 0; k < 6; ++k) FUZZ_CHECK(read[k] == std::stoi(m[k + 1].str()));
}

// The end of the frame's four slices, each led by its 3-byte length from byte 4.
size_t slices_end(const std::string& bytes) {
    size_t end = 4;
    for (int k = 0; k < 4 && end + 3 <= bytes.size(); ++k)
        end += fuzz::length_at(reinterpret_cast<const uint8_t*>(bytes.data()) + end);
    return end;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::MappedDecoder d;
    NdiReceiver& engine = d.engine;
    engine.m_pCaptureFrameFileName = kFrameFile;
    engine.m_pCaptureInfoFileName = kInfoFile;
    const auto parts = fuzz::write_files(data, size, {kInfoFile, kFrameFile});
    const std::string& bytes = parts[1];
    check_written_description(engine, parts[0]);

    // The output acknowledges the format the description gives, so only the
    // description and the frame decide whether the splash is pushed.
    engine.readCaptureFormat();
    const capture_frame_format format = engine.m_stCaptureFormat;
    NDIlib_video_frame_v2_t described{};
    described.xres = format.width;
    described.yres = format.height;
    described.FourCC = format.FourCC == 0 ? NDIlib_FourCC_type_SHQ0_highest_bandwidth
                                          : NDIlib_FourCC_type_SHQ2_highest_bandwidth;
    described.frame_rate_N = format.frameRateN;
    described.frame_rate_D = format.frameRateD;
    described.frame_format_type = NDIlib_frame_format_type_progressive;
    const uint32_t code = fuzz::expected_code(described, false).code;
    engine.decode_video_format_last = code;

    int mode = 2;
    const bool pushed = engine.UpdateSplashScreenBuffer(mode);
    const std::vector<uint8_t> frame(bytes.begin(), bytes.end());
    const bool pushable = code != 0 && !bytes.empty() && bytes.size() < kSplashBufferBytes &&
                          bytes.size() == static_cast<uint32_t>(format.lineStrides) &&
                          fuzz::well_formed(frame, NdiReceiver::codec_frame_buff_size);
    FUZZ_CHECK(pushed == pushable);
    if (!pushed) return 0;
    FUZZ_CHECK(engine.decode_video_format == code);
    volatile codec_info_str& regs = d.hw.regs();
    FUZZ_CHECK(regs.read_pix_limit == static_cast<uint16_t>(format.width));
    FUZZ_CHECK(regs.read_line_limit == static_cast<uint16_t>(format.height));
    const size_t end = slices_end(bytes);
    FUZZ_CHECK(std::memcmp(d.hw.buffer(regs.lastwriteBuffer), bytes.data(), end) == 0);
    return 0;
}
