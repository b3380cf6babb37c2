// The host playback card's files under a size bound: a long run keeps the
// latest bytes played, cut between writes, and never more than two files' worth.
#include <alsa/asoundlib.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "testing/play_card.h"
#include "testing/scoped_env.h"
#include "testing/temp_root.h"

namespace {

using testing_support::PlayCard;
using testing_support::ScopedEnv;
using testing_support::TempRoot;

constexpr size_t kFrameBytes = 4;  // S16_LE stereo
constexpr size_t kWriteFrames = 100;

// Plays `writes` writes of 100 frames, each filled with its own number.
std::string play(const PlayCard& card, int writes) {
    snd_pcm_t* pcm = nullptr;
    EXPECT_EQ(snd_pcm_open(&pcm, card.device().c_str(), SND_PCM_STREAM_PLAYBACK, 0), 0);
    EXPECT_EQ(snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2,
                                 48000, 0, 100000),
              0);
    std::string all;
    for (int i = 0; i < writes; ++i) {
        const std::string chunk(kWriteFrames * kFrameBytes, static_cast<char>(i));
        EXPECT_EQ(snd_pcm_writei(pcm, chunk.data(), kWriteFrames),
                  static_cast<snd_pcm_sframes_t>(kWriteFrames));
        all += chunk;
    }
    snd_pcm_close(pcm);
    return all;
}

TEST(PlayCardBound, KeepsTheLatestWritesWholeInTwoFilesAtMost) {
    TempRoot root;
    PlayCard card(root, "qlndecodeplay");
    // Room for two and a half writes: each file takes two.
    const size_t max_bytes = kWriteFrames * kFrameBytes * 5 / 2;
    ScopedEnv bound("QUILLON_PLAY_CARD_MAX_BYTES", std::to_string(max_bytes));

    const std::string all = play(card, 7);

    const std::string older = root.read("/var/alsa/qlndecodeplay.raw.1");
    const std::string latest = card.played();
    EXPECT_EQ(older.size(), 2 * kWriteFrames * kFrameBytes);
    EXPECT_EQ(latest.size(), kWriteFrames * kFrameBytes);  // the 7th write
    EXPECT_EQ(older + latest, all.substr(all.size() - older.size() - latest.size()));
}

TEST(PlayCardBound, AWriteLargerThanTheBoundFillsAFileAloneAndTheLogIsCutBetweenLines) {
    TempRoot root;
    PlayCard card(root, "qlndecodeplay");
    const size_t max_bytes = 64;  // a few log lines, less than one write
    ScopedEnv bound("QUILLON_PLAY_CARD_MAX_BYTES", std::to_string(max_bytes));

    const std::string all = play(card, 3);

    const size_t write_bytes = kWriteFrames * kFrameBytes;
    EXPECT_EQ(root.read("/var/alsa/qlndecodeplay.raw.1"), all.substr(write_bytes, write_bytes));
    EXPECT_EQ(card.played(), all.substr(2 * write_bytes));
    for (const char* name : {"/var/alsa/qlndecodeplay.log.1", "/var/alsa/qlndecodeplay.log"}) {
        const std::string log = root.read(name);
        EXPECT_LE(log.size(), max_bytes) << name;
        ASSERT_FALSE(log.empty()) << name;
        EXPECT_EQ(log.back(), '\n') << name;
    }
    EXPECT_EQ(card.calls().back(), "close");
}

TEST(PlayCardBound, WithoutABoundEveryByteIsKept) {
    TempRoot root;
    PlayCard card(root, "qlndecodeplay");
    EXPECT_EQ(card.played(), play(card, 7));
    EXPECT_FALSE(root.exists("/var/alsa/qlndecodeplay.raw.1"));
}

}  // namespace
