#include "board_readers.h"
#include "lumo/src/hw/lt8618.h"
#include "platform/physmem.h"

namespace fuzz {

HdmiOutputSettings apply_hdmi_output_settings(int mem_fd) {
    // Only the select word is mapped: reading the settings touches no other block.
    lt8618 tx(kOutputSelect, 0x43CC0000, 0x43CA0000, "/dev/i2c-1");
    constexpr size_t kWindow = 0x10000;
    tx.ajoutsel_ptr = static_cast<ajoutsel_str*>(
        platform::map_physical(mem_fd, kOutputSelect, kWindow, "select"));
    HdmiOutputSettings s{};
    tx.get_webUI(s.led_mode, s.screen_saver);
    s.rgb = tx.out_rgb;
    platform::unmap_physical(tx.ajoutsel_ptr, kWindow);
    tx.ajoutsel_ptr = nullptr;
    return s;
}

}  // namespace fuzz
