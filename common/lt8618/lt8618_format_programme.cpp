// The transmitter's format programme as both decoder programs run it: bus
// enable, silicon identification, then every step in order.

#include <chrono>
#include <cstdio>
#include <thread>

#include "common/lt8618/lt8618_programme.h"
#include "common/lt8618/lt8618_regs.h"

using namespace std::chrono_literals;
using namespace lt8618_regs;

void lt8618_programme::identify_chip() {
    select_bank(kBankSystem);
    const uint16_t id_regs[] = {kChipId0, kChipId1, kChipId2};
    for (int i = 0; i < 3; ++i) chip_id_read(i, read_reg(id_regs[i]));
    flag_Ver_u3 = read_reg(kChipId2) == kChipId2U3;
}

void lt8618_programme::run_format_programme() {
    // A new programme starts from an unknown bank.
    forget_bank();
    first_failure_ = {};

    before_step(programme_step::i2c_enable);
    write_reg(kI2cEnable, kI2cEnableOn);
    before_step(programme_step::chip_id);
    identify_chip();
    after_step(programme_step::chip_id);

    before_step(programme_step::logic_reset);
    LT8618SXB_RST_PD_Init();
    before_step(programme_step::input_analog);
    LT8618SX_TTL_Input_Analog();
    before_step(programme_step::input_digital);
    LT8618SX_TTL_Input_Digtal();
    // The input stage settles before the PLL takes its clock.
    std::this_thread::sleep_for(1s);
    before_step(programme_step::pll);
    LT8618SXB_PLL_setting();
    before_step(programme_step::audio);
    LT8618SXB_Audio_setting();
    before_step(programme_step::csc);
    LT8618SXB_CSC_setting();
    before_step(programme_step::avi);
    LT8618SXB_AVI_setting();
    after_step(programme_step::avi);
    before_step(programme_step::timing);
    LT8618SXB_BT_Timing_setting();

    before_step(programme_step::phase);
    if (flag_Ver_u3) {
        std::printf("LT8618SXB_U3 Phase_config\n");
        LT8618SX_Phase();
    } else {
        std::printf("LT8618SXB_U2 Phase_config\n");
        LT8618SXB_Phase_config();
    }
    if (reset_logic_after_phase) LT8618SXB_RST_PD_Init();
    before_step(programme_step::tx_phy);
    LT8618SXB_TX_Phy();
    report_first_write_failure();
}
