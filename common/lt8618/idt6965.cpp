// The IDT 5P49V6965 clock synthesiser behind the pixel clock. It runs from a
// 25 MHz reference with a feedback divider of 100 (VCO 2.5 GHz); an output of
// frequency f needs the output divider 1.25e9 / f, written as a 12-bit integer
// part and a 24-bit fraction.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_programme.h"

using namespace std::chrono_literals;

namespace {

constexpr float kHalfVcoHz = 1.25e9f;
constexpr double kFractionalRate = 1.001;
constexpr float kFractionScale = 16777216.0f;  // 2^24

struct masked_reg {
    uint8_t reg;
    uint8_t value;
    uint8_t mask;  // the bits replaced; the others keep what the register held
};

constexpr uint8_t kOutputConfigReg = 0x60;
constexpr masked_reg kOutputEnable = {0x1C, 0x80, 0x80};

}  // namespace

int lt8618_programme::program_clock_synth(uint8_t IicSlaveAddress, unsigned OutFreq,
                                          bool Isfractional, uint8_t output_config,
                                          uint8_t output_config_mask) {
    const masked_reg kOutputConfig = {kOutputConfigReg, output_config, output_config_mask};
    // The precisions fix the register values.
    const auto f = static_cast<float>(OutFreq);
    const float divider =
        Isfractional ? static_cast<float>(1.25e9 / (static_cast<double>(f) / kFractionalRate))
                     : kHalfVcoHz / f;
    const auto integer = static_cast<uint32_t>(divider);
    const auto fraction =
        static_cast<uint32_t>((divider - static_cast<float>(integer)) * kFractionScale);
    const uint32_t fraction_word = fraction << 2;
    std::printf("CLKEL 25M V3 OutFreq:%ld,Odt_x:%lf,Odt_int:%d,Set_fl:%x \n",
                static_cast<long>(OutFreq), static_cast<double>(divider), static_cast<int>(integer),
                fraction_word);
    std::this_thread::sleep_for(10ms);

    const masked_write_result first =
        masked_write(IicSlaveAddress, kOutputConfig.reg, kOutputConfig.value, kOutputConfig.mask);
    if (first == masked_write_result::read_failed) {
        std::printf("set_i2c_register_withMask return value is %d\n", -1);
        return -1;
    }
    bool failed = first != masked_write_result::written;
    std::printf("set_i2c_register_withMask return value is %d\n", failed ? -1 : 0);
    std::this_thread::sleep_for(10ms);

    const masked_reg sequence[] = {
        {0x10, 0x00, 0xC0},
        {0x10, 0x00, 0x08},
        {0x12, 0xAC, 0xFC},
        {0x13, 0xAC, 0xFC},
        {0x13, 0x00, 0x02},
        {0x15, 0x03, 0xFF},
        {0x16, 0x8C, 0xFF},
        {0x17, 0x06, 0xFF},  // feedback divider 0x064 in 0x17/0x18
        {0x18, 0x40, 0xFF},
        {0x21, 0x01, 0x0F},
        {0x22, static_cast<uint8_t>(fraction_word >> 24), 0xFF},
        {0x23, static_cast<uint8_t>(fraction_word >> 16), 0xFF},
        {0x24, static_cast<uint8_t>(fraction_word >> 8), 0xFF},
        {0x25, static_cast<uint8_t>(fraction_word), 0xFF},
        {0x2D, static_cast<uint8_t>(integer >> 4), 0xFF},
        {0x2E, static_cast<uint8_t>((integer & 0x0F) << 4), 0xFF},
        {0x10, 0x80, 0x80},
        {0x1C, 0x00, 0x80},  // output off while the divider settles
    };
    for (const masked_reg& step : sequence)
        failed |= masked_write(IicSlaveAddress, step.reg, step.value, step.mask) !=
                  masked_write_result::written;
    std::this_thread::sleep_for(10ms);
    failed |= masked_write(IicSlaveAddress, kOutputEnable.reg, kOutputEnable.value,
                           kOutputEnable.mask) != masked_write_result::written;
    std::this_thread::sleep_for(10ms);
    return failed ? -1 : 0;
}
