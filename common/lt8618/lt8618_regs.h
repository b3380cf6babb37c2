#pragma once

#include <cstdint>

// Register map of the Lontium LT8618SX HDMI transmitter as both decoder
// programs drive it. A register is named by bank and offset together: the bank
// in the high byte, the register in the low byte (0x82B9 is register 0xB9 of
// bank 0x82). Writing the bank to register 0xFF selects it.
//
// Where the chip's documentation gives a register no finer meaning than "a
// value the vendor's programme writes", the name says which stage of the chip
// it belongs to and its offset.
namespace lt8618_regs {

constexpr uint16_t reg(uint8_t bank, uint8_t offset) {
    return static_cast<uint16_t>(bank << 8 | offset);
}
constexpr uint8_t bank_of(uint16_t r) { return static_cast<uint8_t>(r >> 8); }
constexpr uint8_t offset_of(uint16_t r) { return static_cast<uint8_t>(r); }

// ---- Banks ----
constexpr uint8_t kBankSelect = 0xFF;  // the register that selects the bank
constexpr uint8_t kBankSystem = 0x80;  // identification, resets, bus enable
constexpr uint8_t kBankAnalog = 0x81;  // input analog stage, TX PLL, phase, output PHY
constexpr uint8_t kBankVideo = 0x82;   // video input, timing, measurement, colour conversion
constexpr uint8_t kBankPacket = 0x84;  // audio input and infoframes
constexpr uint8_t kBankDdc = 0x85;     // DDC master (EDID)

// ---- Bank 0x80: system ----
constexpr uint16_t kChipId0 = reg(kBankSystem, 0x00);
constexpr uint16_t kChipId1 = reg(kBankSystem, 0x01);
constexpr uint16_t kChipId2 = reg(kBankSystem, 0x02);
constexpr uint8_t kChipId2U3 = 0xE2;  // U3 silicon; anything else is driven as U2
constexpr uint16_t kInputMode = reg(kBankSystem, 0x0A);
constexpr uint16_t kRxLogicReset = reg(kBankSystem, 0x11);
constexpr uint16_t kTxLogicReset = reg(kBankSystem, 0x12);
constexpr uint8_t kTxLogicResetAssert = 0xFB, kTxLogicResetRelease = 0xFF;
// Video process reset: F1 holds the TTL video process in reset, F9 runs it.
constexpr uint16_t kLogicReset = reg(kBankSystem, 0x13);
constexpr uint8_t kLogicResetAssert = 0xF1, kLogicResetRelease = 0xF9;
// TX PLL reset and lock-detector restart.
constexpr uint16_t kPllReset = reg(kBankSystem, 0x16);
constexpr uint8_t kPllResetAssert = 0xF1, kPllResetRelease = 0xF3;
constexpr uint8_t kPllLockDetectRestart = 0xE3;
constexpr uint16_t kPllResetB = reg(kBankSystem, 0x18);
constexpr uint8_t kPllResetBAssert = 0xDC, kPllResetBRelease = 0xFC;
constexpr uint16_t kI2cEnable = reg(kBankSystem, 0xEE);
constexpr uint8_t kI2cEnableOn = 0x01;

// ---- Bank 0x81: input analog stage ----
constexpr uint16_t kInputAnalog02 = reg(kBankAnalog, 0x02);
constexpr uint16_t kInputAnalog0A = reg(kBankAnalog, 0x0A);
constexpr uint16_t kInputAnalog15 = reg(kBankAnalog, 0x15);
constexpr uint16_t kInputAnalog4E = reg(kBankAnalog, 0x4E);

// ---- Bank 0x81: TX PLL ----
constexpr uint16_t kPllCtrl23 = reg(kBankAnalog, 0x23);
constexpr uint16_t kPllCtrl24 = reg(kBankAnalog, 0x24);
constexpr uint16_t kPllBand = reg(kBankAnalog, 0x25);  // first byte of the PLL table row
constexpr uint16_t kPllCtrl26 = reg(kBankAnalog, 0x26);
constexpr uint16_t kPllCtrl28 = reg(kBankAnalog, 0x28);
constexpr uint16_t kPllCtrl29 = reg(kBankAnalog, 0x29);
constexpr uint16_t kPllDdrMode = reg(kBankAnalog, 0x2A);  // U3 only
constexpr uint16_t kPllCtrl2B = reg(kBankAnalog, 0x2B);
constexpr uint8_t kPllCtrl2BClear = 0x02;                 // bit cleared after the band set-up
constexpr uint16_t kPllDivider = reg(kBankAnalog, 0x2C);  // second byte of the PLL table row
constexpr uint8_t kPllDividerDdr = 0x80;                  // U2 double data rate: set, value doubled
constexpr uint16_t kPllRange = reg(kBankAnalog, 0x2D);    // third byte of the PLL table row
constexpr uint16_t kPllCtrl2E = reg(kBankAnalog, 0x2E);
constexpr uint16_t kPllCtrl2F = reg(kBankAnalog, 0x2F);

// ---- Bank 0x81: input sampling phase ----
// The phase, written as kPhaseBase + phase (0-9).
constexpr uint16_t kPhase = reg(kBankAnalog, 0x27);
constexpr uint8_t kPhaseBase = 0x60;
// Phase detector: a strobe from the first value to the second starts a
// detection; the second pair is for a double-data-rate input.
constexpr uint16_t kPhaseDetect = reg(kBankAnalog, 0x4D);
constexpr uint8_t kPhaseDetectSdrArm = 0x01, kPhaseDetectSdrRun = 0x09;
constexpr uint8_t kPhaseDetectDdrArm = 0x05, kPhaseDetectDdrRun = 0x0D;
constexpr uint16_t kPhaseDetectResult = reg(kBankAnalog, 0x50);
constexpr uint16_t kPhaseMeasureCtrl = reg(kBankAnalog, 0x51);

// ---- Bank 0x81: output PHY ----
constexpr uint16_t kTxPhyEnable = reg(kBankAnalog, 0x30);
constexpr uint8_t kTxPhyOn = 0xEA, kTxPhyOff = 0x00;
constexpr uint16_t kTxPhy31 = reg(kBankAnalog, 0x31);
constexpr uint16_t kTxPhy32 = reg(kBankAnalog, 0x32);
constexpr uint16_t kTxPhy33 = reg(kBankAnalog, 0x33);
constexpr uint16_t kTxPhy34 = reg(kBankAnalog, 0x34);
constexpr uint16_t kTxPhy35 = reg(kBankAnalog, 0x35);
constexpr uint16_t kTxPhy36 = reg(kBankAnalog, 0x36);
constexpr uint16_t kTxPhy37 = reg(kBankAnalog, 0x37);
constexpr uint16_t kTxPhyDrive3F = reg(kBankAnalog, 0x3F);
constexpr uint16_t kTxPhyDrive40 = reg(kBankAnalog, 0x40);
constexpr uint16_t kTxPhyDrive41 = reg(kBankAnalog, 0x41);
constexpr uint16_t kTxPhyDrive42 = reg(kBankAnalog, 0x42);
constexpr uint16_t kTxPhyDrive43 = reg(kBankAnalog, 0x43);
constexpr uint16_t kTxPhyDrive44 = reg(kBankAnalog, 0x44);

// ---- Bank 0x82: video input ----
constexpr uint16_t kPllLockFlag = reg(kBankVideo, 0x15);  // bit 7: locked
constexpr uint16_t kInputAnalog1B = reg(kBankVideo, 0x1B);
constexpr uint16_t kInputAnalog1C = reg(kBankVideo, 0x1C);
constexpr uint16_t kInputDigital45 = reg(kBankVideo, 0x45);
constexpr uint16_t kInputDigital46 = reg(kBankVideo, 0x46);
constexpr uint16_t kInputSyncMode = reg(kBankVideo, 0x48);  // carries the interlace flag
constexpr uint16_t kInputClockMode = reg(kBankVideo, 0x4F);
constexpr uint8_t kInputClockDdr = 0x80;
constexpr uint16_t kInputDigital50 = reg(kBankVideo, 0x50);
constexpr uint16_t kInputDigital51 = reg(kBankVideo, 0x51);

// ---- Bank 0x82: output timing, each value high byte first ----
constexpr uint16_t kTimingHActive = reg(kBankVideo, 0x20);
constexpr uint16_t kTimingHFrontPorch = reg(kBankVideo, 0x22);
constexpr uint16_t kTimingHSync = reg(kBankVideo, 0x24);
constexpr uint16_t kTimingField2Sync = reg(kBankVideo, 0x26);  // interlaced only, else 0
constexpr uint16_t kTimingVActive = reg(kBankVideo, 0x36);
constexpr uint16_t kTimingVFrontPorch = reg(kBankVideo, 0x38);
constexpr uint16_t kTimingVBackPorch = reg(kBankVideo, 0x3A);
constexpr uint16_t kTimingVSync = reg(kBankVideo, 0x3C);

// ---- Bank 0x82: what the chip measures on its input ----
// The full measurement (widths and totals high byte first, the vertical
// porches and sync one byte each); the active width is the width itself.
constexpr uint16_t kMeasVSync = reg(kBankVideo, 0x71);
constexpr uint16_t kMeasHSync = reg(kBankVideo, 0x72);
constexpr uint16_t kMeasVBackPorch = reg(kBankVideo, 0x74);
constexpr uint16_t kMeasVFrontPorch = reg(kBankVideo, 0x75);
constexpr uint16_t kMeasHBackPorch = reg(kBankVideo, 0x76);
constexpr uint16_t kMeasHFrontPorch = reg(kBankVideo, 0x78);
constexpr uint16_t kMeasVTotal = reg(kBankVideo, 0x7A);
constexpr uint16_t kMeasHTotal = reg(kBankVideo, 0x7C);
constexpr uint16_t kMeasVActive = reg(kBankVideo, 0x7E);
constexpr uint16_t kMeasHActive = reg(kBankVideo, 0x80);
// The short measurement, high byte first; it reports the active width four
// pixels long.
constexpr uint16_t kMeasuredVActive = reg(kBankVideo, 0x8B);
constexpr uint16_t kMeasuredHActive = reg(kBankVideo, 0x8D);
constexpr uint16_t kMeasuredHTotal = reg(kBankVideo, 0x8F);

// ---- Bank 0x82: colour conversion, audio input, PLL calibration ----
constexpr uint16_t kCscControl = reg(kBankVideo, 0xB9);
constexpr uint8_t kCscYcbcrToRgb = 0x18, kCscOff = 0x00;
constexpr uint16_t kAudioInput0 = reg(kBankVideo, 0xD6);
constexpr uint16_t kAudioInput1 = reg(kBankVideo, 0xD7);
constexpr uint16_t kPllCalControl = reg(kBankVideo, 0xDE);
constexpr uint16_t kPllCalValue = reg(kBankVideo, 0xEA);  // locked within 0x20-0xFE
constexpr uint8_t kPllCalLow = 0x20, kPllCalHigh = 0xFE;
constexpr uint16_t kPllCalDone = reg(kBankVideo, 0xEB);  // bit 7: done
constexpr uint8_t kPllLockedBit = 0x80;

// ---- Bank 0x84: audio input ----
constexpr uint16_t kAudioMode = reg(kBankPacket, 0x06);
constexpr uint16_t kAudioI2sFormat = reg(kBankPacket, 0x07);
constexpr uint16_t kAudioChannels = reg(kBankPacket, 0x09);
// Bits 7-4 the sample-rate field, the low half kAudioFormatLow.
constexpr uint16_t kAudioSampleRate = reg(kBankPacket, 0x0F);
constexpr uint8_t kAudioFormatLow = 0x0B;
constexpr uint16_t kAudioCtsMode = reg(kBankPacket, 0x34);
// Audio clock regeneration value N, high byte first over three registers.
constexpr uint16_t kAudioN = reg(kBankPacket, 0x35);
constexpr uint16_t kAudioPacket3C = reg(kBankPacket, 0x3C);

// ---- Bank 0x84: infoframes ----
constexpr uint16_t kInfoframeEnable = reg(kBankPacket, 0x3D);
constexpr uint8_t kInfoframesAvi = 0x0A, kInfoframesAviVendor = 0x2A;
// AVI infoframe (header 82 02 0D): checksum, then data bytes 1, 2 and 4.
constexpr uint16_t kAviChecksum = reg(kBankPacket, 0x43);
constexpr uint16_t kAviByte1 = reg(kBankPacket, 0x44);
constexpr uint8_t kAviRgb = 0x10;       // RGB, active format present
constexpr uint8_t kAviYcbcr422 = 0x30;  // YCbCr 4:2:2, active format present
constexpr uint16_t kAviByte2 = reg(kBankPacket, 0x45);
constexpr uint16_t kAviByte4 = reg(kBankPacket, 0x47);
constexpr uint8_t kAviHeaderSum = 0x82 + 0x02 + 0x0D;
// Vendor-specific infoframe: header, checksum, then the data bytes.
constexpr uint16_t kVendorIfType = reg(kBankPacket, 0x74);
constexpr uint16_t kVendorIfVersion = reg(kBankPacket, 0x75);
constexpr uint16_t kVendorIfLength = reg(kBankPacket, 0x76);
constexpr uint16_t kVendorIfChecksum = reg(kBankPacket, 0x77);
constexpr uint16_t kVendorIfIeee0 = reg(kBankPacket, 0x78);
constexpr uint16_t kVendorIfIeee1 = reg(kBankPacket, 0x79);
constexpr uint16_t kVendorIfIeee2 = reg(kBankPacket, 0x7A);
constexpr uint16_t kVendorIfFormat = reg(kBankPacket, 0x7B);
constexpr uint16_t kVendorIfHdmiVic = reg(kBankPacket, 0x7C);

// ---- Bank 0x85: DDC master ----
constexpr uint16_t kDdcMode = reg(kBankDdc, 0x03);
constexpr uint8_t kDdcModeMaster = 0xC9, kDdcModeIdle = 0xC2;
constexpr uint16_t kDdcSlave = reg(kBankDdc, 0x04);
constexpr uint8_t kDdcSlaveEdid = 0xA0;
constexpr uint16_t kDdcOffset = reg(kBankDdc, 0x05);
constexpr uint16_t kDdcLength = reg(kBankDdc, 0x06);
// The DDC command: reset, then arm, then start a read; bit 6 reads from
// segment 1. kDdcIdle ends every read.
constexpr uint16_t kDdcCommand = reg(kBankDdc, 0x07);
constexpr uint8_t kDdcReset = 0x36, kDdcArm = 0x34, kDdcRead = 0x37, kDdcSegment1 = 0x40;
constexpr uint8_t kDdcIdle = 0x1F;
constexpr uint16_t kDdcClock = reg(kBankDdc, 0x14);
constexpr uint16_t kDdcStatus = reg(kBankDdc, 0x40);
constexpr uint8_t kDdcAccessDone = 0x02, kDdcNoAck = 0x50;
constexpr uint16_t kDdcFifo = reg(kBankDdc, 0x83);

}  // namespace lt8618_regs
