/*
 * Buffers frames per kind in three queues that share one running sequence number, so arrival order
 * survives the split. There is no locking here; callers must serialize push, take and clear.
 */
#include "loopback/frame_queues.h"

namespace ndi_loopback {

namespace {

// A few frames of video, about a second of audio and of metadata.
size_t capacity_of(FrameKind kind) { return kind == FrameKind::video ? 8 : 48; }

}  // namespace

std::deque<FrameQueues::Entry>& FrameQueues::queue_of(FrameKind kind) {
    return kind == FrameKind::video ? video_ : kind == FrameKind::audio ? audio_ : metadata_;
}

std::optional<Frame> FrameQueues::push(Frame frame) {
    const FrameKind kind = frame.header.kind;
    auto& queue = queue_of(kind);
    std::optional<Frame> dropped;
    // A ninth video frame pushes out the oldest one, which goes back to the caller so that its
    // storage can be reused.
    if (queue.size() >= capacity_of(kind)) {
        dropped = std::move(queue.front().frame);
        queue.pop_front();
    }
    queue.push_back(Entry{next_sequence_++, std::move(frame)});
    return dropped;
}

std::optional<Frame> FrameQueues::take(KindSet kinds) {
    std::deque<Entry>* oldest = nullptr;
    for (FrameKind kind : {FrameKind::video, FrameKind::audio, FrameKind::metadata}) {
        auto& queue = queue_of(kind);
        if (!kinds.has(kind) || queue.empty()) continue;
        // Each front is the oldest of its queue, so comparing fronts is enough: with video at 7
        // and audio at 5, audio goes first.
        if (oldest == nullptr || queue.front().sequence < oldest->front().sequence) oldest = &queue;
    }
    if (oldest == nullptr) return std::nullopt;
    Frame frame = std::move(oldest->front().frame);
    oldest->pop_front();
    return frame;
}

void FrameQueues::clear() {
    video_.clear();
    audio_.clear();
    metadata_.clear();
}

}  // namespace ndi_loopback
