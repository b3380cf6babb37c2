#pragma once

// Frames a receiver has taken off its connection and not yet handed out: one
// bounded queue per kind, because the video thread (video and metadata) and
// the audio thread (audio only) capture from one receiver at the same time.
// When a queue is full its oldest frame goes, as a live stream would drop it.

#include <cstdint>
#include <deque>
#include <optional>
#include <utility>

#include "loopback/wire.h"

namespace ndi_loopback {

struct KindSet {
    bool video = false;
    bool audio = false;
    bool metadata = false;

    bool has(FrameKind kind) const {
        return kind == FrameKind::video ? video : kind == FrameKind::audio ? audio : metadata;
    }
    bool any() const { return video || audio || metadata; }
};

class FrameQueues {
  public:
    // Answers the frame that a full queue dropped to make room, if any.
    std::optional<Frame> push(Frame frame);
    // The frame that arrived first among the kinds asked for.
    std::optional<Frame> take(KindSet kinds);
    void clear();

  private:
    struct Entry {
        uint64_t sequence;
        Frame frame;
    };
    std::deque<Entry>& queue_of(FrameKind kind);

    std::deque<Entry> video_, audio_, metadata_;
    uint64_t next_sequence_ = 0;
};

}  // namespace ndi_loopback
