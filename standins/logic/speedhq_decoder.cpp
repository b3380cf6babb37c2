/*
 * Decodes single SpeedHQ packets with libavcodec and converts the resulting frames to packed RGB
 * with libswscale. A decoder context is kept between calls and rebuilt when sampling or size
 * changes, or after a packet fails. Each decoded frame is handed out as an owner of its own
 * buffers, so it stays valid through later decodes. The conversion is separate and needs only a
 * frame, not the decoder.
 */
#include "logic_model/speedhq_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

namespace logic_model {
namespace {

// av_strerror writes a generic text for a code it does not know, so the result is never empty on
// that account.
std::string av_error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

// The FourCC that tells libavcodec the sampling of a SpeedHQ stream.
unsigned codec_tag(Sampling sampling) {
    switch (sampling) {
        case Sampling::k420:
            return MKTAG('S', 'H', 'Q', '0');
        case Sampling::k4224:
            return MKTAG('S', 'H', 'Q', '7');
        case Sampling::k422:
            break;
    }
    return MKTAG('S', 'H', 'Q', '2');
}

}  // namespace

// An allocation failure is not reported here; decode tests packet_ and returns null.
SpeedhqDecoder::SpeedhqDecoder() : packet_(av_packet_alloc()) {}

// Both free functions accept a null pointer, so this also holds when no context was ever opened.
SpeedhqDecoder::~SpeedhqDecoder() {
    avcodec_free_context(&context_);
    av_packet_free(&packet_);
}

// Makes context_ fit the stream, reusing it when nothing changed. On failure context_ is null, so
// the next call cannot take the early return and tries again.
bool SpeedhqDecoder::open(Sampling sampling, unsigned width, unsigned height, std::string& error) {
    if (context_ != nullptr && sampling == sampling_ && width == width_ && height == height_)
        return true;
    avcodec_free_context(&context_);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_SPEEDHQ);
    if (codec == nullptr) {
        error = "libavcodec has no SpeedHQ decoder";
        return false;
    }
    context_ = avcodec_alloc_context3(codec);
    // Has to be set before avcodec_open2, because the decoder picks its pixel format from the tag
    // while opening.
    context_->codec_tag = codec_tag(sampling);
    context_->width = static_cast<int>(width);
    context_->height = static_cast<int>(height);
    // With frame threads a decoder may hold frames back, while decode expects the frame right
    // after sending its packet.
    context_->thread_count = 1;
    if (const int rc = avcodec_open2(context_, codec, nullptr); rc < 0) {
        error = "cannot open the SpeedHQ decoder: " + av_error_text(rc);
        avcodec_free_context(&context_);
        return false;
    }
    sampling_ = sampling;
    width_ = width;
    height_ = height;
    return true;
}

DecodedFrame SpeedhqDecoder::decode(const std::vector<uint8_t>& packet, Sampling sampling,
                                    unsigned width, unsigned height, std::string& error) {
    // Sides from 1 to 4096 pass. The error text names the size, such as "picture size 0x1080" for
    // a zero width.
    if (width == 0 || height == 0 || width > 4096 || height > 4096) {
        error = "picture size " + std::to_string(width) + "x" + std::to_string(height);
        return nullptr;
    }
    if (packet_ == nullptr || !open(sampling, width, height, error)) return nullptr;
    // av_new_packet adds the zeroed padding the decoder's bit reader may touch.
    if (av_new_packet(packet_, static_cast<int>(packet.size())) < 0) {
        error = "out of memory";
        return nullptr;
    }
    std::memcpy(packet_->data, packet.data(), packet.size());
    int rc = avcodec_send_packet(context_, packet_);
    // The decoder keeps its own reference to what it still needs, so packet_ can be emptied for
    // the next call even if sending failed.
    av_packet_unref(packet_);
    AVFrame* frame = av_frame_alloc();
    if (rc >= 0) rc = avcodec_receive_frame(context_, frame);
    if (rc < 0) {
        av_frame_free(&frame);
        error = "libavcodec: " + av_error_text(rc);
        // A refused packet can leave the decoder waiting: start afresh.
        avcodec_free_context(&context_);
        return nullptr;
    }
    // av_frame_free wants the address of a non-const pointer, hence the cast. It drops the frame's
    // buffer references along with the frame.
    return DecodedFrame(frame, [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

void to_rgb(const AVFrame& frame, unsigned width, unsigned height, uint8_t* out,
            std::size_t stride) {
    // The conversion reads only the rows and columns it is given, from the
    // frame's own planes: a top left part needs no copy of the whole.
    const int w = static_cast<int>(std::min(width, static_cast<unsigned>(frame.width)));
    const int h = static_cast<int>(std::min(height, static_cast<unsigned>(frame.height)));
    SwsContext* sws = sws_getContext(w, h, static_cast<AVPixelFormat>(frame.format), w, h,
                                     AV_PIX_FMT_RGB24, SWS_BICUBIC, nullptr, nullptr, nullptr);
    // out stays untouched here, and the caller is not told.
    if (sws == nullptr) return;
    uint8_t* planes[] = {out};
    const int strides[] = {static_cast<int>(stride)};
    sws_scale(sws, frame.data, frame.linesize, 0, h, planes, strides);
    sws_freeContext(sws);
}

std::vector<uint8_t> to_rgb(const AVFrame& frame) {
    const auto width = static_cast<unsigned>(frame.width);
    const auto height = static_cast<unsigned>(frame.height);
    // Starts as zeros, so a conversion that cannot be set up yields a black picture of full size.
    std::vector<uint8_t> rgb(std::size_t{width} * height * 3);
    to_rgb(frame, width, height, rgb.data(), std::size_t{width} * 3);
    return rgb;
}

}  // namespace logic_model
