// Mapping of one decoder's register block and its four frame buffers.

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <thread>

#include "NdiReceiver.h"
#include "platform/physmem.h"

using platform::reg_write;
using platform::reg_write_traced;

namespace {

constexpr uint32_t kDecoder2RegisterBlock = 0x43C30000;
constexpr uint16_t kMenuFirstLine = 26;
constexpr uint16_t kMenuFirstPixel = 12;

// Mapped through the platform, so that the host build can trace the writes of
// the on-screen text into this block.
void* map_window(int fd, uint32_t physical, size_t bytes) {
    void* p = platform::try_map_physical(fd, physical, bytes);
    if (p == nullptr)
        std::printf("map_NdiReceiver_mem: mapping %zu bytes at 0x%08X failed: %s\n", bytes,
                    physical, std::strerror(errno));
    return p;
}

}  // namespace

bool NdiReceiver::decoder_mapped() const { return codec_frame_info != nullptr; }

void NdiReceiver::map_NdiReceiver_mem(int fd, uint32_t info_base, uint32_t buffers_base) {
    if (info_base == kDecoder2RegisterBlock) {
        DeviceName = "default:CARD=qlndecode2play";
        std::puts("Audio Decode 1 selected");
    } else {
        DeviceName = "default:CARD=qlndecodeplay";
        std::puts("Audio Decode 0 selected");
    }
    map_decoder_memory(fd, info_base, buffers_base);
}

void NdiReceiver::map_NdiReceiver_mem(int map_fd) {
    map_decoder_memory(map_fd, codec_frame_info_ba, codec_frame_buffs_ba);
}

// A decoder whose memory cannot be mapped stays unmapped as a whole: nothing is
// written through a partial mapping, and every later push or register write of
// this engine is refused, while the rest of the program goes on.
void NdiReceiver::map_decoder_memory(int fd, uint32_t info_base, uint32_t buffers_base) {
    for (int k = 0; k < number_of_codec_frame_buff; ++k)
        codec_frame_buff[k] = static_cast<uint8_t*>(
            map_window(fd, buffers_base + codec_frame_buff_addr[k], codec_frame_buff_size));
    codec_frame_info =
        static_cast<codec_info_str*>(map_window(fd, info_base, codec_frame_info_size));
    if (!decoder_mapped() || std::find(std::begin(codec_frame_buff), std::end(codec_frame_buff),
                                       nullptr) != std::end(codec_frame_buff)) {
        unmap_NdiReceiver_mem();
        return;
    }

    codec_info_str& regs = *codec_frame_info;
    reg_write(regs.codec_disable, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    reg_write(regs.codec_disable, 1);
    reg_write(regs.overlay_enable, 0);
    reg_write_traced(regs.menu_mem_wr_en, 0);
    reg_write(regs.menu_mem_lin, kMenuFirstLine);
    reg_write_traced(regs.menu_mem_data, 0);
    reg_write_traced(regs.menu_mem_addr, 0);
    reg_write(regs.menu_mem_pix, kMenuFirstPixel);
    reg_write(regs.menu_en, 0);
    reg_write(regs.menu_en_rd, 0);
    draw_on_screen_text();
}

void NdiReceiver::unmap_NdiReceiver_mem() {
    for (uint8_t*& buffer : codec_frame_buff) {
        platform::unmap_physical(buffer, codec_frame_buff_size);
        buffer = nullptr;
    }
    platform::unmap_physical(codec_frame_info, codec_frame_info_size);
    codec_frame_info = nullptr;
}
