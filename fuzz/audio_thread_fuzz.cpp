// The audio thread on a scripted receiver and a scripted playback card: NDI
// audio frames as the library hands them over (any channel and sample count,
// planes with room between them) and underruns of the card. What the card is
// given must be, byte for byte, the 24-bit packing of each frame's first two
// channels (a mono frame on both) as the ring passes it on: frames cut where
// the 1 MiB ring is full, nothing written before 100 ms have gathered (and
// again after an underrun), then every whole 10 ms period; an underrun loses
// its period and queues five of silence.
//
// Input: steps cut by "%%" lines. A step's first byte says what it is: 'f' a
// frame (the rest: little-endian channel count and sample count, 4 bytes each;
// one byte that shifts a non-negative sample count right by its value modulo
// 8, so short frames come as often as long ones; one byte of padding between
// planes, in samples; the sample rate, 4 bytes; then sample bytes, repeated to
// fill the planes), 'u' the card's next write fails with an underrun.

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "NdiReceiver.h"
#include "fuzz_input.h"
#include "scripted_ndi.h"

namespace {

constexpr size_t kMaxSteps = 8;
constexpr size_t kRingBytes = 0x100000;
constexpr size_t kPeriodBytes = 480 * 6;
constexpr size_t kStartBytes = 10 * kPeriodBytes;
constexpr int kSilentPeriods = 5;
// Non-negative counts are taken modulo these; the planes of one frame hold at
// most 4 MiB of samples (the library hands over up to 64 MiB).
constexpr int32_t kSampleCounts = 1 << 18;
constexpr int32_t kChannelCounts = 16;
constexpr size_t kMaxFloats = 1u << 20;

// The playback card: what it was given, and the writes that fail.
struct Card {
    std::set<size_t> underruns;
    size_t writes = 0;
    size_t prepares = 0;
    std::string played;
};

Card& card() {
    static Card c;
    return c;
}

}  // namespace

// The card's side of the ALSA calls the audio thread makes while it runs.
extern "C" {

snd_pcm_sframes_t snd_pcm_writei(snd_pcm_t*, const void* buffer, snd_pcm_uframes_t size) {
    FUZZ_CHECK(size == 480);
    Card& c = card();
    if (c.underruns.contains(c.writes++)) return -EPIPE;
    c.played.append(static_cast<const char*>(buffer), size * 6);
    return static_cast<snd_pcm_sframes_t>(size);
}

int snd_pcm_prepare(snd_pcm_t*) {
    ++card().prepares;
    return 0;
}

// The card keeps up: no delay, so never a reset.
int snd_pcm_delay(snd_pcm_t*, snd_pcm_sframes_t* delay) {
    *delay = 0;
    return 0;
}

int snd_pcm_reset(snd_pcm_t*) {
    FUZZ_CHECK(!"reset without a delay");
    return 0;
}

}  // extern "C"

namespace {

NDIlib_recv_instance_t receiver() {
    static scripted_ndi::Receiver r;
    return r.instance();
}

// One sample as the card takes it: attenuated in single precision in the
// documented order, held to the 24-bit range (NaN silent), three bytes, least
// significant first.
void store_s24(char* out, float x) {
    float v = x * 8388608.0f;
    v = v * 0.63f;
    v = v / 5.01f;
    v = v / 1.2589f;
    const int32_t s =
        std::isnan(v) ? 0 : static_cast<int32_t>(std::clamp(v, -8388608.0f, 8388607.0f));
    for (int k = 0; k < 3; ++k) out[k] = static_cast<char>(static_cast<uint32_t>(s) >> (8 * k));
}

// A frame as the library hands it over, and its planes.
struct Frame {
    NDIlib_audio_frame_v2_t frame{};
    std::vector<float> planes;
};

Frame read_frame(const std::string& step) {
    fuzz::FieldReader in(reinterpret_cast<const uint8_t*>(step.data()), step.size());
    Frame f;
    auto channels = static_cast<int32_t>(in.u32());
    auto samples = static_cast<int32_t>(in.u32());
    const int shift = in.u8() % 8;
    const int32_t pad = in.u8() % 16;
    f.frame.sample_rate = static_cast<int>(in.u32());
    if (channels >= 0) channels %= kChannelCounts;
    if (samples >= 0) samples = (samples % kSampleCounts) >> shift;
    f.frame.no_channels = channels;
    f.frame.no_samples = samples;
    if (channels <= 0 || samples <= 0) return f;
    const size_t stride = static_cast<size_t>(samples + pad);
    channels = static_cast<int32_t>(std::min<size_t>(channels, kMaxFloats / stride));
    f.frame.no_channels = channels;
    f.planes.resize(static_cast<size_t>(channels) * stride);
    // The sample bytes once, then doubled until the planes are full.
    const std::string_view bytes = in.rest();
    auto* to = reinterpret_cast<char*>(f.planes.data());
    const size_t total = f.planes.size() * sizeof(float);
    size_t filled = std::min(bytes.size(), total);
    if (filled > 0) std::memcpy(to, bytes.data(), filled);
    while (filled > 0 && filled < total) {
        const size_t n = std::min(filled, total - filled);
        std::memcpy(to + filled, to, n);
        filled += n;
    }
    f.frame.p_data = f.planes.data();
    f.frame.channel_stride_in_bytes = static_cast<int>(stride * sizeof(float));
    return f;
}

// The frame's first two channels as the card takes them, a mono frame's one
// channel on both.
std::string packed(const NDIlib_audio_frame_v2_t& f) {
    std::string out;
    if (f.no_channels <= 0 || f.no_samples <= 0) return out;
    const size_t stride = static_cast<size_t>(f.channel_stride_in_bytes) / sizeof(float);
    const float* right = f.p_data + (f.no_channels > 1 ? stride : 0);
    out.resize(static_cast<size_t>(f.no_samples) * 6);
    for (size_t i = 0; i < static_cast<size_t>(f.no_samples); ++i) {
        store_s24(out.data() + i * 6, f.p_data[i]);
        store_s24(out.data() + i * 6 + 3, right[i]);
    }
    return out;
}

// What the card must be given, pass by pass of the thread.
struct Expected {
    std::string queued;  // in the ring
    bool playing = false;
    size_t writes = 0;
    size_t prepares = 0;
    std::string played;
};

void expect_pass(Expected& e, const std::string& frame_bytes) {
    e.queued += frame_bytes.substr(0, kRingBytes - e.queued.size());
    const size_t fill = e.queued.size();
    if (fill < kStartBytes && !(e.playing && fill >= kPeriodBytes)) return;
    const size_t periods = fill / kPeriodBytes;
    const std::string taken = e.queued.substr(0, periods * kPeriodBytes);
    e.queued.erase(0, periods * kPeriodBytes);
    e.playing = true;
    for (size_t p = 0; p < periods; ++p) {
        if (!card().underruns.contains(e.writes++)) {
            e.played += taken.substr(p * kPeriodBytes, kPeriodBytes);
            continue;
        }
        ++e.prepares;
        e.played.append(kSilentPeriods * kPeriodBytes, '\0');
        e.writes += kSilentPeriods;
        e.playing = false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    card() = Card{};
    std::vector<Frame> frames;
    Expected expected;
    for (const std::string& step : fuzz::parts(data, size, kMaxSteps)) {
        if (step.empty()) continue;
        if (step[0] == 'u') card().underruns.insert(expected.writes);
        if (step[0] != 'f') continue;
        frames.push_back(read_frame(step.substr(1)));
        expect_pass(expected, packed(frames.back().frame));
    }

    // A new engine, whose thread takes every frame and ends at the first
    // capture that finds none.
    NdiReceiver engine(kDualOutputProfile);
    for (const Frame& f : frames) scripted_ndi::send_audio(receiver(), f.frame);
    scripted_ndi::stop_after_empty_captures(1, &engine.audio_running);
    static int device;
    engine.pAudioPlayerHandle = reinterpret_cast<snd_pcm_t*>(&device);
    engine.m_pRunningNDI_recv = receiver();
    engine.audio_running = true;
    engine.runAudio();
    FUZZ_CHECK(scripted_ndi::frames_returned() == static_cast<int>(frames.size()));
    scripted_ndi::reset();
    // The audio stop's release of the sample buffers; the card stays open.
    engine.pAudioPlayerHandle = nullptr;
    engine.deinitialiseAudioDevice();

    FUZZ_CHECK(card().played.size() == expected.played.size());
    FUZZ_CHECK(card().played == expected.played);
    FUZZ_CHECK(card().writes == expected.writes);
    FUZZ_CHECK(card().prepares == expected.prepares);
    return 0;
}
