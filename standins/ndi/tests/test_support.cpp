/*
 * Runs test sources as child processes, follows what they print, and receives from them through
 * library receivers. A TestSource remembers how far into the output it has read, and later waits
 * search from there, so a line already consumed cannot satisfy them. A wait that times out is
 * recorded as a test failure, not thrown. The capture functions share one loop and differ in the
 * frame type they want and the copy they take.
 */
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace ndi_tests {

std::string test_source_program() {
    return testing_support::built_program("standins/ndi/test-source/ndi-test-source");
}

TestSource::TestSource(std::vector<std::string> args, std::map<std::string, std::string> env)
    : process_(
          [&] {
              // args is captured by reference, so this insert changes the constructor's own
              // parameter. The return copies it, which leaves it intact for the search for the
              // flag below.
              args.insert(args.begin(), test_source_program());
              return args;
          }(),
          std::move(env)) {
    if (std::find(args.begin(), args.end(), "--start-withdrawn") == args.end()) {
        wait_ready();
    } else if (const auto at = process_.wait_for("withdrawn\n", kLongWait)) {
        // url_ stays empty on this path until a test calls wait_ready, which then searches from
        // just after the withdrawn line.
        seen_ = *at;
    } else {
        ADD_FAILURE() << "test source did not start:\n" << process_.output();
    }
}

std::string TestSource::wait_ready() {
    const auto at = process_.wait_for("ready ", kLongWait, seen_);
    if (!at) {
        ADD_FAILURE() << "test source not ready:\n" << process_.output();
        return {};
    }
    const std::string out = process_.output();
    // The match position lies just past "ready ", so the URL runs from there to the next space. In
    // "ready U rest" at the start of the output, the position is 6 and the space is at 7: url_
    // becomes "U" and later waits begin at 7.
    const size_t space = out.find(' ', *at);
    url_ = out.substr(*at, space - *at);
    seen_ = space;
    return url_;
}

void TestSource::signal_and_wait(int sig, const std::string& answer) {
    process_.signal(sig);
    // Starting at seen_ keeps an earlier identical answer from matching when the same signal is
    // sent twice.
    const auto at = process_.wait_for(answer + "\n", kLongWait, seen_);
    if (!at) {
        ADD_FAILURE() << "no \"" << answer << "\" line:\n" << process_.output();
        return;
    }
    seen_ = *at;
}

bool never(const std::function<bool()>& condition, std::chrono::milliseconds during) {
    return !eventually(condition, during);
}

Receiver make_receiver(const char* name, const char* url, const ReceiverSettings& settings) {
    NDIlib_recv_create_v3_t create{};
    create.source_to_connect_to.p_ndi_name = name;
    create.source_to_connect_to.p_url_address = url;
    create.color_format = settings.color_format;
    create.bandwidth = settings.bandwidth;
    create.allow_video_fields = settings.allow_video_fields;
    create.p_ndi_recv_name = nullptr;
    // The library returns null when it cannot create the receiver; the Receiver is then empty and
    // its deleter does not run.
    return Receiver(NDIlib_recv_create_v4(&create, settings.config));
}

bool connected(const Receiver& receiver) {
    return NDIlib_recv_get_no_connections(receiver.get()) > 0;
}

namespace {

// Captures with every frame type asked for until the wanted one arrives.
template <typename Take>
bool capture_until(const Receiver& receiver, NDIlib_frame_type_e wanted,
                   std::chrono::milliseconds timeout, Take take) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        NDIlib_video_frame_v2_t video{};
        NDIlib_audio_frame_v2_t audio{};
        NDIlib_metadata_frame_t metadata{};
        // One call waits at most 100 ms, so the loop can pass its deadline by about that much. A
        // timeout of zero captures nothing.
        const auto type = NDIlib_recv_capture_v2(receiver.get(), &video, &audio, &metadata, 100);
        const bool hit = type == wanted;
        // take has to copy what it needs here, because the frame's memory belongs to the library
        // and is given back just below.
        if (hit) take(video, audio, metadata);
        if (type == NDIlib_frame_type_video) NDIlib_recv_free_video_v2(receiver.get(), &video);
        if (type == NDIlib_frame_type_audio) NDIlib_recv_free_audio_v2(receiver.get(), &audio);
        if (type == NDIlib_frame_type_metadata)
            NDIlib_recv_free_metadata(receiver.get(), &metadata);
        if (hit) return true;
    }
    return false;
}

}  // namespace

std::optional<CapturedVideo> capture_video(const Receiver& receiver,
                                           std::chrono::milliseconds timeout) {
    CapturedVideo out;
    if (!capture_until(receiver, NDIlib_frame_type_video, timeout,
                       [&](const auto& video, const auto&, const auto&) {
                           out.frame = video;
                           const auto* bytes = reinterpret_cast<const std::byte*>(video.p_data);
                           // data_size_in_bytes shares its storage with the line stride, so it is
                           // a byte count only for compressed frames, the default in
                           // ReceiverSettings.
                           out.data.assign(bytes, bytes + video.data_size_in_bytes);
                           out.frame.p_data = nullptr;
                       }))
        return std::nullopt;
    return out;
}

std::optional<CapturedAudio> capture_audio(const Receiver& receiver,
                                           std::chrono::milliseconds timeout) {
    CapturedAudio out;
    if (!capture_until(receiver, NDIlib_frame_type_audio, timeout,
                       [&](const auto&, const auto& audio, const auto&) {
                           out.frame = audio;
                           // The conversion writes into memory the caller provides, so the size is
                           // set first: 2 channels of 1600 samples need 3200 floats.
                           out.interleaved.resize(static_cast<size_t>(audio.no_channels) *
                                                  static_cast<size_t>(audio.no_samples));
                           NDIlib_audio_frame_interleaved_32f_t dst{};
                           dst.p_data = out.interleaved.data();
                           NDIlib_util_audio_to_interleaved_32f_v2(&audio, &dst);
                           out.frame.p_data = nullptr;
                       }))
        return std::nullopt;
    return out;
}

std::optional<std::string> capture_metadata(const Receiver& receiver,
                                            std::chrono::milliseconds timeout) {
    std::string text;
    if (!capture_until(receiver, NDIlib_frame_type_metadata, timeout,
                       [&](const auto&, const auto&, const auto& metadata) {
                           text = metadata.p_data != nullptr ? metadata.p_data : "";
                       }))
        return std::nullopt;
    return text;
}

}  // namespace ndi_tests
