#pragma once

// libavcodec's SpeedHQ decoder, the judge of what the programs hand the
// logic: a frame rebuilt from the registers either decodes into the picture
// the source sent or it does not.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "logic_model/decoder_block.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace logic_model {

// A decoded picture (planar YUV, as libavcodec gives it); shared between the
// output that decoded it and the snapshots that draw it.
using DecodedFrame = std::shared_ptr<const AVFrame>;

class SpeedhqDecoder {
  public:
    SpeedhqDecoder();
    ~SpeedhqDecoder();
    SpeedhqDecoder(const SpeedhqDecoder&) = delete;
    SpeedhqDecoder& operator=(const SpeedhqDecoder&) = delete;

    // Decodes `packet` (from fetch_frame) as a picture of `width` x `height`
    // with the given sampling. Null with `error` set when libavcodec refuses it.
    DecodedFrame decode(const std::vector<uint8_t>& packet, Sampling sampling, unsigned width,
                        unsigned height, std::string& error);

  private:
    bool open(Sampling sampling, unsigned width, unsigned height, std::string& error);

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    Sampling sampling_ = Sampling::k422;
    unsigned width_ = 0;
    unsigned height_ = 0;
};

// The picture's top left `width` x `height` pixels (at most the frame's) as
// 8-bit RGB rows into `out`, a row every `stride` bytes.
void to_rgb(const AVFrame& frame, unsigned width, unsigned height, uint8_t* out,
            std::size_t stride);

// The whole picture as 8-bit RGB rows (width x height x 3 bytes).
std::vector<uint8_t> to_rgb(const AVFrame& frame);

}  // namespace logic_model
