// The two lines of on-screen text (firmware version; host name and address),
// drawn once into the decoder's one-bit text memory.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "NdiReceiver.h"
#include "platform/physmem.h"
#include "platform/root_path.h"
#include "platform/shell_cat.h"
#include "shell_output.h"
#include "small_file/small_file.h"
#include "text_font.h"

using platform::reg_write_traced;

namespace {

// The memory is 64 rows of 16 words; a word holds two 16-pixel characters.
constexpr uint32_t kTextMemoryWords = 1024;
constexpr uint32_t kWordsPerRow = 16;
constexpr uint32_t kFirmwareLine = 32;   // rows 2..30
constexpr uint32_t kHostNameLine = 544;  // rows 34..62
constexpr uint32_t kAddressColumn = 8;   // the address covers the host name from here on

void wait_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Writes `text` from word `first_address` on, two characters to a word, at
// most 16 - first_column words a row. Words of a row beyond the text keep what
// was there.
void draw_text(codec_info_str& regs, const char* text, uint32_t first_address,
               uint32_t first_column) {
    if (*text == '\0') return;
    const uint32_t pairs_per_row = kWordsPerRow - first_column;
    for (int row = 0; row < kTextFontRows; ++row) {
        for (uint32_t pair = 0;; ++pair) {
            const auto left = static_cast<unsigned char>(text[2 * pair]);
            const auto right = static_cast<unsigned char>(text[2 * pair + 1]);
            reg_write_traced(regs.menu_mem_addr, first_address + kWordsPerRow * row + pair);
            reg_write_traced(regs.menu_mem_data,
                             uint32_t{text_font_row(left, row)} << 16 | text_font_row(right, row));
            if (right == '\0') break;
            wait_ms(1);
            if (pair + 1 == pairs_per_row || text[2 * pair + 2] == '\0') break;
        }
    }
}

// Runs "cat <path>" through the shell; a command that cannot be started
// leaves the program nothing to show, and it ends. What is no file there (a
// FIFO would hold cat until its time runs out) reads as a missing file, and
// cat is not run for it.
std::string fetch_text(const char* path) {
    if (small_file::odd_file_at(platform::root_path(path))) return {};
    const auto text = last_output_piece(platform::shell_cat_command(path));
    if (!text) {
        std::puts("Failed to run command");
        std::exit(1);
    }
    return *text;
}

}  // namespace

void NdiReceiver::draw_on_screen_text() {
    const std::string host_name = fetch_text("/etc/hostname");
    const std::string firmware = fetch_text("/etc/quillon-firmware-version");
    write_menu_strimg(m_sIPAddress.c_str(), host_name.c_str(), firmware.c_str());
}

void NdiReceiver::write_menu_strimg(const char* ip, const char* HstNme, const char* Frmw) {
    if (!decoder_mapped()) return;
    codec_info_str& regs = *codec_frame_info;
    reg_write_traced(regs.menu_mem_wr_en, 1);
    wait_ms(5);
    for (uint32_t address = 0; address < kTextMemoryWords; ++address) {
        reg_write_traced(regs.menu_mem_addr, address);
        reg_write_traced(regs.menu_mem_data, 0);
        wait_ms(1);
    }
    draw_text(regs, Frmw, kFirmwareLine, 0);
    reg_write_traced(regs.menu_mem_data, 0);
    draw_text(regs, HstNme, kHostNameLine, 0);
    reg_write_traced(regs.menu_mem_data, 0);
    draw_text(regs, ip, kHostNameLine + kAddressColumn, kAddressColumn);
    reg_write_traced(regs.menu_mem_data, 0);
    reg_write_traced(regs.menu_mem_wr_en, 0);
}
