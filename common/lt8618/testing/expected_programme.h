#pragma once

// What an LT8618SX holds after a decoder program has programmed it for one
// video format code (RGB output, U3 silicon): every register the programme
// writes, with the value it leaves there. Written out from the formats' timing
// and infoframe data, independently of the drivers' own tables, so that a
// wrong byte in a driver shows as a difference.

#include <cstdint>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace transmitter_expected {

struct format_case {
    unsigned code;
    int h_act, h_fp, h_sync, h_bp, h_tol;
    int v_act, v_fp, v_bp, v_sync;
    int vic;
    bool interlaced;
    bool ddr;
    uint8_t pll_band;  // 81:2D on U3 silicon
    int lines, width;  // what the output shows
};

// clang-format off
inline const std::vector<format_case> kFormats = {
    // code h_act h_fp h_sync h_bp h_tol  v_act v_fp v_bp v_sync vic inter ddr  band  lines width
    { 1, 1920,  638, 44, 148, 2750, 1080, 4, 36,  5, 32, false, false, 0x99, 1080, 1920},
    { 2, 1920,  638, 44, 148, 2750, 1080, 4, 36,  5, 32, false, false, 0x99, 1080, 1920},
    { 3, 1920,  528, 44, 148, 2640, 1080, 4, 36,  5, 33, false, false, 0x99, 1080, 1920},
    { 4, 1920,   88, 44, 148, 2200, 1080, 4, 36,  5, 34, false, false, 0x99, 1080, 1920},
    { 5, 1920,   88, 44, 148, 2200, 1080, 4, 36,  5, 34, false, false, 0x99, 1080, 1920},
    { 6, 1280,  440, 40, 220, 1980,  720, 5, 20,  5, 19, false, false, 0x99,  720, 1280},
    { 7, 1280,  110, 40, 220, 1650,  720, 5, 20,  5,  4, false, false, 0x99,  720, 1280},
    { 8, 1280,  110, 40, 220, 1650,  720, 5, 20,  5,  4, false, false, 0x99,  720, 1280},
    {19, 1920,  528, 44, 148, 2640,  540, 2, 15,  5, 20, true,  false, 0x99,  540, 1920},
    {20, 1920,   88, 44, 148, 2200,  540, 2, 15,  5,  5, true,  false, 0x99,  540, 1920},
    {21, 1920,   88, 44, 148, 2200,  540, 2, 15,  5,  5, true,  false, 0x99,  540, 1920},
    {41, 1920,  528, 44, 148, 2640, 1080, 4, 36,  5, 31, false, false, 0x88, 1080, 1920},
    {42, 1920,   88, 44, 148, 2200, 1080, 4, 36,  5, 16, false, false, 0x88, 1080, 1920},
    {43, 1920,   88, 44, 148, 2200, 1080, 4, 36,  5, 16, false, false, 0x88, 1080, 1920},
    {51, 3840, 1056, 88, 296, 5280, 2160, 8, 72, 10, 94, false, true,  0x88, 2160, 3840},
    {52, 3840,  176, 88, 296, 4400, 2160, 8, 72, 10, 95, false, true,  0x88, 2160, 3840},
    {53, 3840,  176, 88, 296, 4400, 2160, 8, 72, 10, 95, false, true,  0x88, 2160, 3840},
};
// clang-format on

using state = std::map<std::string, uint8_t>;

inline std::string key(uint16_t reg) {
    char text[8];
    std::snprintf(text, sizeof text, "%02x:%02x", reg >> 8, reg & 0xFF);
    return text;
}

inline void put_word(state& s, uint16_t high_reg, int value) {
    s[key(high_reg)] = static_cast<uint8_t>(value >> 8);
    s[key(static_cast<uint16_t>(high_reg + 1))] = static_cast<uint8_t>(value);
}

// The registers that the programme of both programs writes alike. The digital
// input stage (80:0A, 82:45-82:51, 82:48) differs between the boards and is
// added by the caller.
inline state common_programme(const format_case& f) {
    state s = {
        {"80:ee", 0x01},
        {"80:11", 0x00},
        {"80:13", 0xF9},
        {"80:16", 0xF3},
        {"80:18", 0xFC},
        // analog input stage
        {"81:02", 0x66},
        {"81:0a", 0x06},
        {"81:15", 0x06},
        {"81:4e", 0xA8},
        {"82:1b", 0x77},
        {"82:1c", 0xEC},
        // PLL
        {"81:23", 0x40},
        {"81:24", 0x61},
        {"81:26", 0x55},
        {"81:29", 0x04},
        {"81:25", 0x00},
        {"81:2c", 0x9E},
        {"81:2d", f.pll_band},
        {"81:28", 0x88},
        {"81:2b", 0x00},
        {"81:2e", 0x01},
        {"81:2f", 0x10},
        {"81:2a", static_cast<uint8_t>(f.ddr ? 0x30 : 0x20)},
        {"82:de", 0xC0},
        // input phase: U3 silicon runs at phase 2; the detector's last strobe
        {"81:27", 0x62},
        {"81:4d", static_cast<uint8_t>(f.ddr ? 0x0D : 0x09)},
        // I2S audio at 48 kHz
        {"82:d6", 0x8E},
        {"82:d7", 0x04},
        {"84:06", 0x08},
        {"84:07", 0x10},
        {"84:09", 0x00},
        {"84:0f", 0x2B},
        {"84:34", 0xD4},
        {"84:35", 0x00},
        {"84:36", 0x18},
        {"84:37", 0x00},
        {"84:3c", 0x21},
        // YCbCr input converted to RGB; AVI infoframe for RGB
        {"82:b9", 0x18},
        {"84:44", 0x10},
        {"84:45", 0x2A},
        {"84:47", static_cast<uint8_t>(f.vic)},
        {"84:43", static_cast<uint8_t>(0x5F - f.vic - 0x2A)},
        // output PHY
        {"81:30", 0xEA},
        {"81:31", 0x73},
        {"81:32", 0xEA},
        {"81:33", 0x4A},
        {"81:34", 0x00},
        {"81:35", 0x00},
        {"81:36", 0x00},
        {"81:37", 0x44},
        {"81:3f", 0x0F},
        {"81:40", 0xFF},
        {"81:41", 0xFF},
        {"81:42", 0xFF},
        {"81:43", 0xFF},
        {"81:44", 0x0A},
    };
    put_word(s, 0x8220, f.h_act);
    put_word(s, 0x8222, f.h_fp);
    put_word(s, 0x8224, f.h_sync);
    put_word(s, 0x8226, f.interlaced ? f.h_tol / 2 - f.h_sync - f.h_bp + 1 : 0);
    put_word(s, 0x8236, f.v_act);
    put_word(s, 0x8238, f.v_fp);
    put_word(s, 0x823A, f.v_bp);
    put_word(s, 0x823C, f.v_sync);
    if (f.vic == 94 || f.vic == 95) {
        // HDMI vendor infoframe: extended resolution, HDMI_VIC 1
        s.insert({{"84:3d", 0x2A},
                  {"84:74", 0x81},
                  {"84:75", 0x01},
                  {"84:76", 0x05},
                  {"84:77", 0x49},
                  {"84:78", 0x03},
                  {"84:79", 0x0C},
                  {"84:7a", 0x00},
                  {"84:7b", 0x20},
                  {"84:7c", 0x01}});
    } else {
        s["84:3d"] = 0x0A;
    }
    return s;
}

inline std::string name_of(const format_case& f) { return "code_" + std::to_string(f.code); }

inline void PrintTo(const format_case& f, std::ostream* os) { *os << name_of(f); }

}  // namespace transmitter_expected
