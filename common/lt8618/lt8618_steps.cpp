// The fixed steps of the transmitter's format programme: logic reset, analog
// input stage, audio input, colour conversion, infoframes, timing and output PHY.

#include <cstdio>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"

using namespace video_timing;

namespace {

// The low half of 84:0F beside the sample-rate field.
constexpr uint8_t kAudioFormatLow = 0x0B;

constexpr uint16_t kCscControl = 0x82B9;
constexpr uint8_t kCscYcbcrToRgb = 0x18;

// AVI infoframe: header 82 02 0D, checksum in 84:43, data bytes from 84:44.
constexpr uint16_t kAviChecksum = 0x8443;
constexpr uint16_t kAviByte1 = 0x8444, kAviByte2 = 0x8445, kAviByte4 = 0x8447;
constexpr uint8_t kAviRgb = 0x10;       // RGB, active format present
constexpr uint8_t kAviYcbcr422 = 0x30;  // YCbCr 4:2:2, active format present
constexpr uint8_t kAviHeaderSum = 0x82 + 0x02 + 0x0D;
constexpr uint16_t kInfoframeEnable = 0x843D;
constexpr uint8_t kInfoframesAvi = 0x0A, kInfoframesAviVendor = 0x2A;
constexpr uint8_t kVic2160p25 = 94, kVic2160p30 = 95;

}  // namespace

void lt8618_programme::LT8618SXB_RST_PD_Init() {
    using lt8618_regs::kLogicReset;
    write_regs({{0x8011, 0x00}, {kLogicReset, 0xF1}, {kLogicReset, 0xF9}});
}

void lt8618_programme::LT8618SX_TTL_Input_Analog() {
    write_regs({{0x8102, 0x66},
                {0x810A, 0x06},
                {0x8115, 0x06},
                {0x814E, 0xA8},
                {0x821B, 0x77},
                {0x821C, 0xEC}});
}

void lt8618_programme::LT8618SXB_Audio_setting() {
    // I2S at 48 kHz; 84:35-37 carry the audio clock regeneration value N.
    const uint32_t n = IIS_N[_48KHz];
    write_regs({{0x82D6, 0x8E},
                {0x82D7, 0x04},
                {0x8406, 0x08},
                {0x8407, 0x10},
                {0x8409, 0x00},
                {0x840F, static_cast<uint8_t>(Sample_Freq[_48KHz] + kAudioFormatLow)},
                {0x8434, 0xD4},
                {0x8435, static_cast<uint8_t>(n >> 16)},
                {0x8436, static_cast<uint8_t>(n >> 8)},
                {0x8437, static_cast<uint8_t>(n)},
                {0x843C, 0x21}});
}

void lt8618_programme::LT8618SXB_CSC_setting() {
    write_reg(kCscControl, rgb_output() ? kCscYcbcrToRgb : 0x00);
}

void lt8618_programme::LT8618SXB_AVI_setting() {
    const uint8_t byte1 = rgb_output() ? kAviRgb : kAviYcbcr422;
    const auto byte2 = static_cast<uint8_t>(Format_Timing[Resolution_Num][Pic_Ratio]);
    // The bytes of the frame sum to 0 modulo 256.
    const auto checksum =
        static_cast<uint8_t>(0x100 - ((kAviHeaderSum + byte1 + byte2 + VIC_Num) & 0xFF));
    write_regs(
        {{kAviChecksum, checksum}, {kAviByte1, byte1}, {kAviByte2, byte2}, {kAviByte4, VIC_Num}});
    if (VIC_Num == kVic2160p25 || VIC_Num == kVic2160p30) {
        // HDMI vendor infoframe: IEEE 00-0C-03, extended resolution, HDMI_VIC 1.
        write_regs({{kInfoframeEnable, kInfoframesAviVendor},
                    {0x8474, 0x81},
                    {0x8475, 0x01},
                    {0x8476, 0x05},
                    {0x8477, 0x49},
                    {0x8478, 0x03},
                    {0x8479, 0x0C},
                    {0x847A, 0x00},
                    {0x847B, 0x20},
                    {0x847C, 0x01}});
    } else {
        write_reg(kInfoframeEnable, kInfoframesAvi);
    }
}

void lt8618_programme::LT8618SXB_BT_Timing_setting() {
    const int32_t* row = Format_Timing[Resolution_Num];
    // Interlaced: where the second field's sync starts within its line.
    const int field2_sync = video_format_inter ? row[H_tol] / 2 - row[H_sync] - row[H_bp] + 1 : 0;
    const struct {
        uint16_t high_reg;
        int value;
    } fields[] = {{0x8220, row[H_act]},  {0x8222, row[H_fp]},  {0x8224, row[H_sync]},
                  {0x8226, field2_sync}, {0x8236, row[V_act]}, {0x8238, row[V_fp]},
                  {0x823A, row[V_bp]},   {0x823C, row[V_sync]}};
    for (const auto& field : fields) {
        write_reg(field.high_reg, static_cast<uint8_t>(field.value >> 8));
        write_reg(static_cast<uint16_t>(field.high_reg + 1), static_cast<uint8_t>(field.value));
    }
}

void lt8618_programme::LT8618SXB_TX_Phy() {
    write_regs({{0x8130, 0xEA},
                {0x8131, 0x73},
                {0x8132, 0xEA},
                {0x8133, 0x4A},
                {0x8134, 0x00},
                {0x8135, 0x00},
                {0x8136, 0x00},
                {0x8137, 0x44},
                {0x813F, 0x0F},
                {0x8140, 0xFF},
                {0x8141, 0xFF},
                {0x8142, 0xFF},
                {0x8143, 0xFF},
                {0x8144, 0x0A}});
}

void lt8618_programme::LT8618SXB_HDMI_TX_En(bool enable) {
    write_reg(0x8130, enable ? 0xEA : 0x00);
}
