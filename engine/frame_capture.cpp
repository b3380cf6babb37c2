// Frame capture: one stream frame stored as a file with a one-line description
// beside it, and the description read back when the frame is shown as splash.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "NdiReceiver.h"
#include "capture_fourcc.h"
#include "file_replace/file_replace.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace {

constexpr int kCaptureInfoValues = 6;
constexpr size_t kCaptureInfoValueMax = 50;

capture_frame_format capture_format_of(const NDIlib_video_frame_v2_t& frame) {
    return {frame.xres,         frame.yres,         capture_code_of(frame.FourCC),
            frame.frame_rate_N, frame.frame_rate_D, frame.data_size_in_bytes};
}

std::string capture_info_line(const capture_frame_format& f) {
    char line[256];
    const int n =
        std::snprintf(line, sizeof line,
                      "{\"rez_x\":\"%d\",\"rez_y\":\"%d\",\"FourCC\":\"%d\","
                      "\"frame_rate_N\":\"%d\",\"frame_rate_D\":\"%d\","
                      "\"line_strides\":\"%d\"}",
                      f.width, f.height, f.FourCC, f.frameRateN, f.frameRateD, f.lineStrides);
    return std::string(line, static_cast<size_t>(n));
}

bool stage_capture_info(file_replace::staged_file& file, const capture_frame_format& format) {
    const std::string line = capture_info_line(format);
    return file.write(line);
}

// Leading decimal digits (with an optional sign) as an integer, 0 when none.
int32_t leading_integer(const std::string& text) {
    const long value = std::strtol(text.c_str(), nullptr, 10);
    return static_cast<int32_t>(std::clamp<long>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// The description is read by position: the six values after the first six
// colons, each ending at the comma that follows it.
std::optional<capture_frame_format> NdiReceiver::read_capture_info() const {
    if (m_pCaptureInfoFileName == nullptr) return std::nullopt;
    std::string token = small_file::read_first_word(platform::root_path(m_pCaptureInfoFileName),
                                                    small_file::kCaptureInfoLimit);
    if (token.empty()) return std::nullopt;
    std::erase_if(token, [](char c) { return c == '"' || c == '{' || c == '}'; });

    // The first six colons and the first five commas must alternate.
    size_t colons[kCaptureInfoValues];
    size_t commas[kCaptureInfoValues];  // the last one is the end of the token
    size_t from_colon = 0, from_comma = 0;
    for (int i = 0; i < kCaptureInfoValues; ++i) {
        colons[i] = token.find(':', from_colon);
        commas[i] = i + 1 < kCaptureInfoValues ? token.find(',', from_comma) : token.size();
        if (colons[i] == std::string::npos || commas[i] == std::string::npos) return std::nullopt;
        from_colon = colons[i] + 1;
        from_comma = commas[i] + 1;
    }
    int32_t values[kCaptureInfoValues];
    for (int i = 0; i < kCaptureInfoValues; ++i) {
        const bool ordered =
            colons[i] < commas[i] && (i + 1 == kCaptureInfoValues || commas[i] < colons[i + 1]);
        const size_t length = commas[i] - colons[i] - 1;
        if (!ordered || length > kCaptureInfoValueMax) return std::nullopt;
        values[i] = leading_integer(token.substr(colons[i] + 1, length));
    }
    return capture_frame_format{values[0], values[1], values[2], values[3], values[4], values[5]};
}

bool NdiReceiver::readCaptureFormat() {
    const std::optional<capture_frame_format> format = read_capture_info();
    if (!format) return false;
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    m_stCaptureFormat = *format;
    return true;
}

bool NdiReceiver::saveCaptureFormat() {
    const capture_frame_format format = capture_format_of(video_frame);
    if (m_pCaptureInfoFileName != nullptr) {
        file_replace::staged_file info(platform::root_path(m_pCaptureInfoFileName));
        if (stage_capture_info(info, format)) info.commit();
    }
    std::lock_guard<std::mutex> push(m_mtxFramePush);
    m_stCaptureFormat = format;
    return true;
}

// Runs on the video thread, which has released the push lock: the files are
// written without it, and it is taken only to change the format and the splash.
void NdiReceiver::saveSplashScreen(const void* buf, size_t bufSize) {
    if (bufSize == 0) return;
    const char* frame_path = m_pCaptureFrameFileName;
    if (frame_path == nullptr) {
        std::puts("(no capture file) File write failed.");
        return;
    }
    file_replace::staged_file frame(platform::root_path(frame_path));
    if (!frame.write(std::string_view(static_cast<const char*>(buf), bufSize))) {
        std::printf("%s File write failed.\n", frame_path);
        return;
    }
    std::puts("captured frame saved .");

    capture_frame_format format = capture_format_of(video_frame);
    format.lineStrides = static_cast<int32_t>(std::min<size_t>(bufSize, INT32_MAX));
    // Both files are complete before either replaces its old one.
    std::optional<file_replace::staged_file> info;
    if (m_pCaptureInfoFileName != nullptr)
        info.emplace(platform::root_path(m_pCaptureInfoFileName));
    const bool info_staged = info && stage_capture_info(*info, format);
    if (!frame.commit()) {
        std::printf("%s File write failed.\n", frame_path);
        return;
    }
    if (info_staged) info->commit();

    std::lock_guard<std::mutex> push(m_mtxFramePush);
    m_stCaptureFormat = format;
    if (m_eSplashScreenMode != captured_frame || m_pSplashScreen == nullptr) return;
    if (bufSize < splash_buffer_size) {
        std::memcpy(m_pSplashScreen, buf, bufSize);
        m_nSplashScreenBufferSize = static_cast<int32_t>(bufSize);
    } else {
        m_nSplashScreenBufferSize = 0;
    }
}
