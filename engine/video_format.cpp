// Video format code of a frame and the format status texts.

#include <climits>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <tuple>

#include "NdiReceiver.h"

namespace {

// Rates are whole frames (or fields) per second; a band holds every rate up to
// and including max_rate that the band before it did not take.
struct rate_band {
    int64_t max_rate;
    uint32_t code;
    bool fractional;  // the 1000/1001 family (m_rate)
};

// Bands are searched from the left, so max_rate must rise and the last entry must be INT64_MAX to
// catch the rest. A 1000/1001 rate is cut to the whole number below: 60000/1001 becomes 59 and
// takes code 7.
constexpr rate_band k720p[] = {{50, 6, false}, {59, 7, true}, {INT64_MAX, 8, false}};
// Compared with the frame rate as sent, not the doubled rate shown in the status text: 25 gives
// 19, and 30000/1001, cut to 29, gives 20.
constexpr rate_band k1080i[] = {{25, 19, false}, {29, 20, true}, {INT64_MAX, 21, false}};
constexpr rate_band k1080p[] = {{23, 1, true},   {24, 2, false}, {25, 3, false},
                                {29, 4, true},   {30, 5, false}, {49, 42, true},
                                {50, 41, false}, {59, 42, true}, {INT64_MAX, 43, false}};
// Above 30 the code is 0, which the video thread treats as not valid, yet m_rate is still set.
constexpr rate_band k2160p[] = {{23, 49, true}, {24, 50, false}, {25, 51, false},
                                {29, 52, true}, {30, 53, false}, {49, 0, true},
                                {50, 0, false}, {59, 0, true},   {INT64_MAX, 0, false}};

struct video_format {
    uint32_t code;
    std::optional<bool> fractional;  // empty: m_rate keeps its value
};

video_format by_rate(std::span<const rate_band> bands, int64_t rate) {
    for (const rate_band& band : bands)
        if (rate <= band.max_rate) return {band.code, band.fractional};
    // Reached when a table has no open last band; the four above have one.
    return {0, std::nullopt};
}

// Picks the band table by line count and width, then the band by rate. A zero denominator counts
// as rate 0 and so falls in the first band.
video_format classify(const NDIlib_video_frame_v2_t& frame, bool uhd_formats) {
    // Wide arithmetic: the rate fields come from the network.
    const int64_t rate =
        frame.frame_rate_D == 0 ? 0 : int64_t{frame.frame_rate_N} / frame.frame_rate_D;
    const bool progressive = frame.frame_format_type == NDIlib_frame_format_type_progressive;
    switch (frame.yres) {
        case 720:
            if (frame.xres == 1280) return by_rate(k720p, rate);
            break;
        case 539:
        case 540:
            if (frame.xres != 1920) break;
            // Progressive frames of this size get no valid code, but m_rate is still set to false.
            if (progressive) return {0, false};
            return by_rate(k1080i, rate);
        case 1080:
            if (frame.xres == 1920) return by_rate(k1080p, rate);
            break;
        case 2160:
            if (uhd_formats && frame.xres == 3840) return by_rate(k2160p, rate);
            break;
    }
    // For a size not in the tables the family is empty too, so m_rate stays as it is.
    return {0, std::nullopt};
}

const char* sampling_text(NDIlib_FourCC_video_type_e fourcc) {
    switch (fourcc) {
        case NDIlib_FourCC_type_SHQ0_highest_bandwidth:
        case NDIlib_FourCC_type_SHQ0_lowest_bandwidth:
            return "4:2:0";
        case NDIlib_FourCC_type_SHQ2_highest_bandwidth:
        case NDIlib_FourCC_type_SHQ2_lowest_bandwidth:
            return "4:2:2";
        case NDIlib_FourCC_type_SHQ7_highest_bandwidth:
        case NDIlib_FourCC_type_SHQ7_lowest_bandwidth:
            return "4:2:2:4";
        default:
            return "";
    }
}

void rewrite(std::ostringstream& text) {
    // str drops the old text and clear resets the error state; without the second, a failed stream
    // would ignore later writes.
    text.str("");
    text.clear();
}

}  // namespace

// The caller must not hold m_mtxStatus, which is locked here. The video thread calls this with
// m_mtxFramePush held, so the order is push lock first, then status lock.
void NdiReceiver::set_decode_video_format(NDIlib_video_frame_v2_t frame) {
    const video_format format = classify(frame, m_stProfile.uhd_formats);
    if (format.fractional) m_rate = *format.fractional;

    // A field carries half the lines of the picture at twice the frame rate.
    const bool progressive = frame.frame_format_type == NDIlib_frame_format_type_progressive;
    // Doubled in 64 bits, because a large yres from the network could overflow an int. A field of
    // 540 lines gives 1080.
    const int64_t picture_lines = progressive ? frame.yres : 2 * int64_t{frame.yres};
    const float rate_numerator =
        static_cast<float>(progressive ? frame.frame_rate_N : 2 * int64_t{frame.frame_rate_N});
    const float shown_rate =
        frame.frame_rate_D == 0 ? 0.0f : rate_numerator / static_cast<float>(frame.frame_rate_D);
    const auto shown =
        std::make_tuple(frame.xres, picture_lines, frame.frame_rate_N, frame.frame_rate_D,
                        static_cast<int>(frame.frame_format_type), static_cast<int>(frame.FourCC));
    {
        std::lock_guard<std::mutex> status(m_mtxStatus);
        // The texts are rebuilt when one of the six compared values changes, not for each frame.
        if (m_shownFormat != shown) {
            m_shownFormat = shown;
            rewrite(Vidres);
            Vidres << frame.xres << "x" << picture_lines;
            rewrite(Vidfr);
            Vidfr << shown_rate;
            rewrite(Vidsra);
            Vidsra << sampling_text(frame.FourCC);
            rewrite(Audch);
            Audch << "2";
            rewrite(Audsr);
            Audsr << "48k";
        }
    }
    decode_video_format = format.code;
}
