// Mapping of the decoder's register block and frame buffers on simulated memory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "NdiReceiver.h"
#include "simulated_decoder.h"
#include "speedhq_frame.h"
#include "testing/temp_root.h"

namespace {

// Maps the engine onto a file that plays /dev/mem under a temporary root and checks the registers,
// buffers and device name it ends up with. The tests that map successfully first build a
// SimulatedDecoder at the same physical bases, so a write through one side can be read back
// through the other. The fixture's descriptor is handed to the map call, which has one form that
// is given the bases and one that reads them from the engine's fields. A failed mapping must leave
// null pointers, and pushes must then be refused.
class DecoderMemory : public ::testing::Test {
  protected:
    void SetUp() override {
        // There is no O_CREAT, so the file must already exist under the root before a
        // SimulatedDecoder is built on it.
        fd = open(root.path("/dev/mem").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { close(fd); }

    testing_support::TempRoot root;
    int fd = -1;
};

TEST_F(DecoderMemory, MappingSetsTheDecoderUpAndChoosesTheAudioDevice) {
    const struct {
        uint32_t info_base, buffers_base;
        const char* device;
        const char* line;
    } decoders[] = {
        {0x43CB0000, 0x3E000000, "default:CARD=qlndecodeplay", "Audio Decode 0 selected"},
        {0x43C30000, 0x3C000000, "default:CARD=qlndecode2play", "Audio Decode 1 selected"},
    };
    for (const auto& d : decoders) {
        SimulatedDecoder hw(root.path("/dev/mem"), d.info_base, d.buffers_base);
        // The 0xEE fill tells fields the mapping writes from fields it leaves: menu_en must come
        // back as 0, while ndi_line_count still reads 0xEEEE. The const_cast drops volatile, which
        // memset does not accept.
        std::memset(const_cast<codec_info_str*>(&hw.regs()), 0xEE, sizeof(codec_info_str));
        NdiReceiver engine;
        engine.codec_frame_info_ba = d.info_base;
        engine.codec_frame_buffs_ba = d.buffers_base;
        testing::internal::CaptureStdout();
        engine.map_NdiReceiver_mem(fd, d.info_base, d.buffers_base);
        std::fflush(stdout);
        EXPECT_NE(testing::internal::GetCapturedStdout().find(d.line), std::string::npos);
        EXPECT_STREQ(engine.DeviceName, d.device);

        volatile codec_info_str& r = hw.regs();
        EXPECT_EQ(r.codec_disable, 1);
        EXPECT_EQ(r.overlay_enable, 0);
        EXPECT_EQ(r.menu_mem_wr_en, 0);
        EXPECT_EQ(r.menu_mem_lin, 26);
        EXPECT_EQ(r.menu_mem_data, 0u);
        EXPECT_EQ(r.menu_mem_pix, 12);
        EXPECT_EQ(r.menu_en, 0);
        EXPECT_EQ(r.menu_en_rd, 0);
        EXPECT_EQ(r.ndi_line_count, 0xEEEE) << "the format fields wait for the first frame";

        // The engine's buffers are the logic's buffers.
        engine.codec_frame_buff[3][17] = 0x5A;
        // Buffer 3 is used rather than 0 so that the spacing between buffers has to agree on both
        // sides as well as the base.
        EXPECT_EQ(hw.buffer(3)[17], 0x5A);
        engine.unmap_NdiReceiver_mem();
        EXPECT_EQ(engine.codec_frame_info, nullptr);
        for (uint8_t* b : engine.codec_frame_buff) EXPECT_EQ(b, nullptr);
    }
}

TEST_F(DecoderMemory, UhdFormMapsTheProgramsBasesAndKeepsItsDevice) {
    SimulatedDecoder hw(root.path("/dev/mem"), 0x43CB0000, 0x3C000000);
    NdiReceiver engine(kUhdProfile);
    engine.DeviceName = "default:CARD=uhd";
    engine.codec_frame_info_ba = 0x43CB0000;
    engine.codec_frame_buffs_ba = 0x3C000000;
    // Without base arguments the mapping uses the two fields set above, and unlike the other form
    // it must not replace DeviceName.
    engine.map_NdiReceiver_mem(fd);
    EXPECT_STREQ(engine.DeviceName, "default:CARD=uhd");
    EXPECT_EQ(hw.regs().menu_mem_lin, 26);
    engine.codec_frame_buff[0][0] = 0x77;
    EXPECT_EQ(hw.buffer(0)[0], 0x77);
    engine.unmap_NdiReceiver_mem();
}

TEST_F(DecoderMemory, FailedMappingLeavesTheEngineUnmappedAndRefusingPushes) {
    NdiReceiver engine;
    engine.map_NdiReceiver_mem(-1, 0x43CB0000, 0x3E000000);
    EXPECT_EQ(engine.codec_frame_info, nullptr);
    for (uint8_t* b : engine.codec_frame_buff) EXPECT_EQ(b, nullptr);

    SpeedHqFrame f = SpeedHqFrame::load("shq2_1920x1080");
    const NDIlib_video_frame_v2_t d =
        f.description(1920, 1080, NDIlib_FourCC_type_SHQ2_highest_bandwidth);
    // With no registers mapped this call has nowhere to write, and it must return without touching
    // the null block.
    engine.update_frame_meta(d);
    EXPECT_FALSE(engine.update_frame_info_prog(d));
    EXPECT_FALSE(engine.update_frame_info_f0(d));
    EXPECT_FALSE(engine.update_frame_info_f1(d));
    EXPECT_FALSE(engine.sentSplashScreen());
    engine.unmap_NdiReceiver_mem();
}

}  // namespace
