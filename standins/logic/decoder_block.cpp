/*
 * Gives the logic's side of the register block it shares with the program typed access to its
 * fields. Each query reads the registers afresh, so a caller sees the program's latest values; the
 * only write is the number of the buffer being read.
 */
#include "logic_model/decoder_block.h"

#include "platform/reg_access.h"

namespace logic_model {
namespace {

// Byte offsets in the block.
constexpr uint32_t kSampling420 = 6;  // 8 bits: 1 for 4:2:0
constexpr uint32_t kAlpha = 7;        // 8 bits: 1 for 4:2:2:4
constexpr uint32_t kLines = 8;        // 16 bits
constexpr uint32_t kWidth = 10;       // 16 bits
constexpr uint32_t kRecords = 12;
// Buffer n's record starts at 12 + 36 * n, so buffer 1 is at 48. Four records end at 156, where
// kAnnounced begins, so buffer numbers must stay within 0 to 3.
constexpr uint32_t kRecordSize = 36;
constexpr uint32_t kRecordTimeCode = 2;
constexpr uint32_t kRecordField0 = 4;
constexpr uint32_t kRecordField1 = 20;
constexpr uint32_t kAnnounced = 156;   // 8 bits, written by the program
constexpr uint32_t kReading = 157;     // 8 bits, written by the logic
constexpr uint32_t kPictureOn = 159;   // 8 bits
constexpr uint32_t kTextLine = 168;    // 16 bits
constexpr uint32_t kTextPixel = 170;   // 16 bits
constexpr uint32_t kTextOn = 173;      // 8 bits
constexpr uint32_t kTextOnRead = 174;  // 8 bits

}  // namespace

// T sets the width of the register access as well as the result type, so it must match the field's
// size given with the offsets.
template <typename T>
T DecoderBlock::load(uint32_t offset) const {
    // Every field sits at an offset aligned to its width.
    return platform::reg_read(*static_cast<const T*>(static_cast<void*>(registers_ + offset)));
}

int DecoderBlock::announced() const { return load<uint8_t>(kAnnounced); }

void DecoderBlock::report_reading(int buffer) {
    platform::reg_write(*(registers_ + kReading), static_cast<uint8_t>(buffer));
}

FrameRecord DecoderBlock::record(int buffer) const {
    const uint32_t at = kRecords + kRecordSize * static_cast<uint32_t>(buffer);
    FrameRecord r;
    r.quantisation = load<uint16_t>(at);
    r.time_code = load<uint16_t>(at + kRecordTimeCode);
    for (uint32_t k = 0; k < 4; ++k) {
        // Each field has four 32-bit words: field 0 occupies bytes 4 to 19 of the record and field
        // 1 bytes 20 to 35, which completes the 36.
        r.field0[k] = load<uint32_t>(at + kRecordField0 + 4 * k);
        r.field1[k] = load<uint32_t>(at + kRecordField1 + 4 * k);
    }
    return r;
}

FrameFormat DecoderBlock::format() const {
    FrameFormat f;
    // The 4:2:2:4 flag is tested first and wins if both are set; with neither equal to 1 the
    // format is 4:2:2.
    f.sampling = load<uint8_t>(kAlpha) == 1         ? Sampling::k4224
                 : load<uint8_t>(kSampling420) == 1 ? Sampling::k420
                                                    : Sampling::k422;
    f.width = load<uint16_t>(kWidth);
    f.lines = load<uint16_t>(kLines);
    return f;
}

bool DecoderBlock::picture_enabled() const { return load<uint8_t>(kPictureOn) == 1; }

TextPlacement DecoderBlock::text() const {
    // Text counts as shown only while both enable registers hold exactly 1.
    return {load<uint8_t>(kTextOn) == 1 && load<uint8_t>(kTextOnRead) == 1,
            load<uint16_t>(kTextLine), load<uint16_t>(kTextPixel)};
}

}  // namespace logic_model
