#include "lumo/src/hw/lt8618.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/i2c_bus.h"
#include "platform/physmem.h"
#include "platform/root_path.h"
#include "small_file/small_file.h"

namespace {

constexpr std::size_t kWindowSize = 0x10000;
constexpr const char* kCodecBus = "/dev/i2c-0";
constexpr uint8_t kCodecAddr = 0x18;
constexpr int kCodecDefaultLevel = 0x32;

constexpr uint8_t kClockSynthAddr = 0x6A;
constexpr uint32_t kClockSynthHz = 148500000;
// Register 0x60 of the clock synthesiser: the output's signalling on this board.
constexpr uint8_t kClockOutputConfig = 0x78, kClockOutputConfigMask = 0xF8;
// Present (and not empty) once the synthesiser was set up since boot; /tmp is
// emptied at boot.
constexpr const char* kClockMarker = "/tmp/ql_start_test";
constexpr std::size_t kClockMarkerSize = 20;
constexpr std::size_t kClockMarkerLimit = 4096;

constexpr uint32_t kLedOn = 4, kLedRed = 2, kLedGreen = 1;

template <typename T>
T* map_block(int fd, uint32_t base, const char* what) {
    return static_cast<T*>(platform::map_physical(fd, base, kWindowSize, what));
}

// Whether the marker is a regular file that holds at least one byte; reading
// it never waits. Anything else there (a FIFO, a folder, a file far larger
// than any marker) is no marker: the clock is set up and a marker written.
bool clock_marker_present(const std::string& path) {
    std::string bytes;
    return small_file::read(path, kClockMarkerLimit, bytes) == small_file::outcome::read &&
           !bytes.empty();
}

// A new marker, never through a link someone left in its place.
bool write_clock_marker(const std::string& path) {
    ::unlink(path.c_str());  // an empty marker, or a link: replaced, never followed
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const char zeros[kClockMarkerSize] = {};
    const bool written = ::write(fd, zeros, sizeof zeros) == static_cast<ssize_t>(sizeof zeros);
    return ::close(fd) == 0 && written;
}

}  // namespace

lt8618::lt8618(uint32_t ajoutsel_base, uint32_t led_pwm_base, uint32_t timing_gen_base,
               const char* i2c_device)
    : lt8618_programme(0x39),
      ajoutsel_addr(ajoutsel_base),
      led_pwm_str_addr(led_pwm_base),
      lt8618_timing_gen_addr(timing_gen_base),
      i2c_file(i2c_device) {
    report_pll_reset = true;
    reset_logic_after_phase = false;
}

void lt8618::open_bus(const char* device) {
    file_fd = platform::i2c_open(device);
    if (file_fd < 0) std::printf("failed to open i2c device\n");
}

void lt8618::close_bus() {
    if (file_fd >= 0) platform::i2c_close(file_fd);
    file_fd = -1;
}

int lt8618::device_read(uint8_t addr, uint8_t reg) {
    return lt8618_i2c.read_i2c_register(file_fd, addr, reg);
}

int lt8618::device_write(uint8_t addr, uint8_t reg, uint8_t value) {
    if (lt8618_i2c.set_i2c_register(file_fd, addr, reg, value) == 0) return 0;
    // The bus layer keeps the transfer's errno through its report.
    return errno != 0 ? -errno : -EIO;
}

void lt8618::write_codec_pair(aic3x_reg left, aic3x_reg right, int value) {
    open_bus(kCodecBus);
    const auto byte = static_cast<uint8_t>(value);
    lt8618_i2c.set_i2c_register(file_fd, kCodecAddr, static_cast<uint8_t>(left), byte);
    lt8618_i2c.set_i2c_register(file_fd, kCodecAddr, static_cast<uint8_t>(right), byte);
    close_bus();
}

void lt8618::set_audin_gain(int audioingain) {
    write_codec_pair(AIC3X_P0_LADC_VOL, AIC3X_P0_RADC_VOL, audioingain);
}

void lt8618::set_audout_gain(int audiooutgain) {
    write_codec_pair(AIC3X_P0_LDAC_VOL, AIC3X_P0_RDAC_VOL, audiooutgain);
}

void lt8618::init_lt8618_config(int map_fd) {
    lt8618_timing_gen_ptr =
        map_block<lt8618_timing_gen_str>(map_fd, lt8618_timing_gen_addr, "video timing generator");
    ajoutsel_ptr = map_block<ajoutsel_str>(map_fd, ajoutsel_addr, "audio output select");
    led_pwm_str_ptr = map_block<led_pwm_str>(map_fd, led_pwm_str_addr, "PWM LED");
    set_audin_gain(kCodecDefaultLevel);
    set_audout_gain(kCodecDefaultLevel);
    platform::reg_write(ajoutsel_ptr->tri, 0);
    platform::reg_write(ajoutsel_ptr->data, 0);
    platform::reg_write_traced(lt8618_timing_gen_ptr->main_clock_sel, 0);
    config_idt();
}

void lt8618::deinit_lt8618_config() {
    if (lt8618_timing_gen_ptr != nullptr)
        platform::reg_write_traced(lt8618_timing_gen_ptr->main_clock_sel, 0);
    platform::unmap_physical(lt8618_timing_gen_ptr, kWindowSize);
    platform::unmap_physical(led_pwm_str_ptr, kWindowSize);
    platform::unmap_physical(ajoutsel_ptr, kWindowSize);
    lt8618_timing_gen_ptr = nullptr;
    led_pwm_str_ptr = nullptr;
    ajoutsel_ptr = nullptr;
}

void lt8618::config_idt() {
    std::puts("Looking for file");
    const std::string marker = platform::root_path(kClockMarker);
    if (clock_marker_present(marker)) {
        std::puts("file found");
        return;
    }
    std::puts("file not found");
    std::puts("IDT 6965 config start");
    open_bus(i2c_file);
    platform::reg_write(lt8618_timing_gen_ptr->freq_sel, 0);
    const int result = Idt6965_Iic_SetMask(file_fd, kClockSynthAddr, kClockSynthHz, true);
    close_bus();
    // Only a synthesiser that took its set-up is skipped on the next start.
    if (result != 0) {
        std::fprintf(stderr, "clock synthesiser not set up: it is tried again on the next start\n");
        return;
    }
    if (!write_clock_marker(marker)) std::perror(marker.c_str());
    std::puts("save file");
}

int lt8618::Idt6965_Iic_SetMask(int file, uint8_t IicSlaveAddress, uint32_t OutFreq,
                                bool Isfractional) {
    return on_descriptor(file, [&] {
        return program_clock_synth(IicSlaveAddress, OutFreq, Isfractional, kClockOutputConfig,
                                   kClockOutputConfigMask);
    });
}

int lt8618::read_i2c_register_reorder(int file, unsigned char addr, unsigned char reg,
                                      unsigned char* RecBuff) {
    const int value = on_descriptor(file, [&] { return device_read(addr, reg); });
    if (value < 0) return -1;
    *RecBuff = static_cast<unsigned char>(value);
    return 0;
}

int lt8618::set_i2c_register_withMask(int file, unsigned char IicSlaveAddress,
                                      unsigned char Write_Addr, unsigned char SendByte,
                                      unsigned char DataMask) {
    const masked_write_result result = on_descriptor(
        file, [&] { return masked_write(IicSlaveAddress, Write_Addr, SendByte, DataMask); });
    // A failed write is reported by the bus layer and still counts as done.
    return result == masked_write_result::read_failed ? -1 : 0;
}

void lt8618::set_pwm_led(bool en, bool red, bool green, int rise_time, int fall_time) {
    const uint32_t select = en ? kLedOn | (red ? kLedRed : 0) | (green ? kLedGreen : 0) : 0;
    platform::reg_write_traced(led_pwm_str_ptr->output_sel, select);
    platform::reg_write_traced(led_pwm_str_ptr->rise_time_us, rise_time);
    platform::reg_write_traced(led_pwm_str_ptr->fall_time_us, fall_time);
}
