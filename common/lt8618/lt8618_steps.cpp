// The fixed steps of the transmitter's format programme: logic reset, analog
// input stage, audio input, colour conversion, infoframes, timing and output PHY.

#include <cstdio>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"
#include "common/lt8618/video_timing.h"

using namespace video_timing;
using namespace lt8618_regs;

namespace {

constexpr uint8_t kVic2160p25 = 94, kVic2160p30 = 95;

constexpr lt8618_reg kLogicResetSteps[] = {
    {kRxLogicReset, 0x00},              // receive logic held in reset
    {kLogicReset, kLogicResetAssert},   // TTL video process into reset
    {kLogicReset, kLogicResetRelease},  // and out again
};

constexpr lt8618_reg kInputAnalogSteps[] = {
    {kInputAnalog02, 0x66},  // input stage, analog set-up 1
    {kInputAnalog0A, 0x06},  // input stage, analog set-up 2
    {kInputAnalog15, 0x06},  // input stage, analog set-up 3
    {kInputAnalog4E, 0xA8},  // input stage, analog set-up 4
    {kInputAnalog1B, 0x77},  // input sampling, set-up 1
    {kInputAnalog1C, 0xEC},  // input sampling, set-up 2
};

// HDMI vendor infoframe for both 3840x2160 rows: IEEE 00-0C-03, extended
// resolution format, HDMI_VIC 1.
constexpr lt8618_reg kVendorInfoframe[] = {
    {kInfoframeEnable, kInfoframesAviVendor},  // send AVI and vendor infoframes
    {kVendorIfType, 0x81},                     // vendor-specific infoframe
    {kVendorIfVersion, 0x01},                  // version 1
    {kVendorIfLength, 0x05},                   // five data bytes
    {kVendorIfChecksum, 0x49},                 // checksum of the frame
    {kVendorIfIeee0, 0x03},                    // IEEE identifier, low byte first
    {kVendorIfIeee1, 0x0C},                    //
    {kVendorIfIeee2, 0x00},                    //
    {kVendorIfFormat, 0x20},                   // extended resolution format
    {kVendorIfHdmiVic, 0x01},                  // HDMI_VIC 1
};

constexpr lt8618_reg kTxPhySteps[] = {
    {kTxPhyEnable, kTxPhyOn},  // output PHY on
    {kTxPhy31, 0x73},          // PHY set-up 1
    {kTxPhy32, 0xEA},          // PHY set-up 2
    {kTxPhy33, 0x4A},          // PHY set-up 3
    {kTxPhy34, 0x00},          // PHY set-up 4
    {kTxPhy35, 0x00},          // PHY set-up 5
    {kTxPhy36, 0x00},          // PHY set-up 6
    {kTxPhy37, 0x44},          // PHY set-up 7
    {kTxPhyDrive3F, 0x0F},     // PHY drive set-up
    {kTxPhyDrive40, 0xFF},     // PHY drive 1, full
    {kTxPhyDrive41, 0xFF},     // PHY drive 2, full
    {kTxPhyDrive42, 0xFF},     // PHY drive 3, full
    {kTxPhyDrive43, 0xFF},     // PHY drive 4, full
    {kTxPhyDrive44, 0x0A},     // PHY drive level
};

}  // namespace

void lt8618_programme::LT8618SXB_RST_PD_Init() { write_regs(kLogicResetSteps); }

void lt8618_programme::LT8618SX_TTL_Input_Analog() { write_regs(kInputAnalogSteps); }

void lt8618_programme::LT8618SXB_Audio_setting() {
    // I2S at 48 kHz.
    const uint32_t n = IIS_N[_48KHz];
    const lt8618_reg steps[] = {
        {kAudioInput0, 0x8E},     // audio input from I2S
        {kAudioInput1, 0x04},     // audio input, set-up 2
        {kAudioMode, 0x08},       // audio packet source: I2S
        {kAudioI2sFormat, 0x10},  // I2S format
        {kAudioChannels, 0x00},   // channel set-up
        {kAudioSampleRate, static_cast<uint8_t>(Sample_Freq[_48KHz] + kAudioFormatLow)},  // 48 kHz
        {kAudioCtsMode, 0xD4},                     // audio clock regeneration mode
        {kAudioN, static_cast<uint8_t>(n >> 16)},  // N, high byte
        {static_cast<uint16_t>(kAudioN + 1), static_cast<uint8_t>(n >> 8)},  // N, middle byte
        {static_cast<uint16_t>(kAudioN + 2), static_cast<uint8_t>(n)},       // N, low byte
        {kAudioPacket3C, 0x21},                                              // audio packet set-up
    };
    write_regs(steps);
}

void lt8618_programme::LT8618SXB_CSC_setting() {
    write_reg(kCscControl, rgb_output() ? kCscYcbcrToRgb : kCscOff);
}

void lt8618_programme::LT8618SXB_AVI_setting() {
    const uint8_t byte1 = rgb_output() ? kAviRgb : kAviYcbcr422;
    const auto byte2 = static_cast<uint8_t>(Format_Timing[Resolution_Num][Pic_Ratio]);
    // The bytes of the frame sum to 0 modulo 256.
    const auto checksum =
        static_cast<uint8_t>(0x100 - ((kAviHeaderSum + byte1 + byte2 + VIC_Num) & 0xFF));
    const lt8618_reg avi[] = {
        {kAviChecksum, checksum},  // checksum of header and data bytes
        {kAviByte1, byte1},        // colour format, active format present
        {kAviByte2, byte2},        // picture aspect ratio
        {kAviByte4, VIC_Num},      // video identification code
    };
    write_regs(avi);
    if (VIC_Num == kVic2160p25 || VIC_Num == kVic2160p30)
        write_regs(kVendorInfoframe);
    else
        write_reg(kInfoframeEnable, kInfoframesAvi);
}

void lt8618_programme::LT8618SXB_BT_Timing_setting() {
    const int32_t* row = Format_Timing[Resolution_Num];
    // Interlaced: where the second field's sync starts within its line.
    const int field2_sync = video_format_inter ? row[H_tol] / 2 - row[H_sync] - row[H_bp] + 1 : 0;
    const struct {
        uint16_t high_reg;
        int value;
    } fields[] = {
        {kTimingHActive, row[H_act]},   {kTimingHFrontPorch, row[H_fp]},
        {kTimingHSync, row[H_sync]},    {kTimingField2Sync, field2_sync},
        {kTimingVActive, row[V_act]},   {kTimingVFrontPorch, row[V_fp]},
        {kTimingVBackPorch, row[V_bp]}, {kTimingVSync, row[V_sync]},
    };
    for (const auto& field : fields) {
        write_reg(field.high_reg, static_cast<uint8_t>(field.value >> 8));
        write_reg(static_cast<uint16_t>(field.high_reg + 1), static_cast<uint8_t>(field.value));
    }
}

void lt8618_programme::LT8618SXB_TX_Phy() { write_regs(kTxPhySteps); }

void lt8618_programme::LT8618SXB_HDMI_TX_En(bool enable) {
    write_reg(kTxPhyEnable, enable ? kTxPhyOn : kTxPhyOff);
}
