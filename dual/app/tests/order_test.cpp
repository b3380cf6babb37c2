// The program's whole start-up, poll loop and shutdown order, seen from what
// it prints, the messages on the dashboard FIFO and the register writes; and
// its stop on SIGINT while nobody reads the dashboard FIFO.

#include <sys/wait.h>

#include "dual_program.h"
#include "testing/program_output.h"

namespace dual_program {
namespace {

using testing_support::expect_clean_exit;
using testing_support::expect_in_order;

std::vector<platform::sim::MemTraceEntry> writes_to(uint32_t phys) {
    std::vector<platform::sim::MemTraceEntry> out;
    for (const auto& e : platform::sim::read_mem_trace())
        if (e.phys == phys) out.push_back(e);
    return out;
}

std::string key_of(const std::string& message) {
    const auto members = parse_flat_json_object(message);
    return members && members->size() == 1 ? members->front().first : "not one member: " + message;
}

TEST_F(DualProgram, StartsPollsAndStopsInOrder) {
    start();
    // Two passes: the audio output select is written at the end of each.
    ASSERT_TRUE(eventually([] { return writes_to(kAudioSelect).size() >= 2; })) << app->output();
    app->signal(SIGINT);
    expect_clean_exit(*app, 60s);
    expect_in_order(
        app->output(),
        {"main tid is ", "\nStart Vandor Decode app\n", "init ndi\n", "\n doing reset\n",
         "\n out of reset1\n", "\n out of reset2\n", "map_NdiReceiver_mem\n", "elseif 1 condition",
         "start_decode\n", "elseif 2 condition", "start_decode\n",
         "stop_decode because of user termination\n", "stop_decode 2 because of user termination\n",
         "unmap_NdiReceiver_mem\n", "NDIlib_destroy()\n", "Stop Vandor Decode app\n"});

    // Start-up reports code 5 for both decoders; each first pass programs the
    // output (connection messages), reports the format, and ends with the
    // connection messages of the tail; later passes send only those.
    const std::vector<std::string> format1 = {
        "dashboard_vid_input1", "vid_res", "vid_fr", "vid_sra", "aud_ch", "aud_sr"};
    const std::vector<std::string> format2 = {"dashboard_vid_input2", "vid_res_two", "vid_fr_two",
                                              "vid_sra_two",          "aud_ch_two",  "aud_sr_two"};
    std::vector<std::string> expected = format1;
    expected.insert(expected.end(), format2.begin(), format2.end());
    for (const auto* pass : {&format1, &format2}) {
        const bool first = pass == &format1;
        expected.push_back(first ? "cp2" : "cp4");
        expected.push_back(first ? "avbr" : "avbr_two");
        expected.insert(expected.end(), pass->begin(), pass->end());
        expected.push_back(first ? "cp2" : "cp4");
        expected.push_back(first ? "avbr" : "avbr_two");
    }
    for (const char* key : {"cp2", "avbr", "cp4", "avbr_two"}) expected.push_back(key);
    const auto messages = dashboard->messages();
    ASSERT_GE(messages.size(), expected.size());
    std::vector<std::string> keys;
    for (size_t i = 0; i < expected.size(); ++i) keys.push_back(key_of(messages[i]));
    EXPECT_EQ(keys, expected);
    EXPECT_EQ(messages[0], R"({"dashboard_vid_input1":"Decode:1080p30"})");
    EXPECT_EQ(messages[4], R"({"aud_ch":"2"})");
    EXPECT_EQ(messages[5], R"({"aud_sr":"48k"})");
    EXPECT_EQ(messages[6], R"({"dashboard_vid_input2":"Decode:1080p30"})");

    // The clock is set while the video clock is held in reset, then the LEDs
    // get their start-up colour; no pass rewrites them while nothing changes.
    const auto reset = writes_to(kAvSettings + 0x24);
    ASSERT_EQ(reset.size(), 2u);
    EXPECT_EQ(reset[0].value, 1u);
    EXPECT_EQ(reset[1].value, 0u);
    bool clock_programmed = false;
    for (const auto& e : chips::i2c_sim::read_log(1))
        if (e.addr == 0x6A && e.write) {
            EXPECT_GT(e.time_us, reset[0].time_us);
            EXPECT_LT(e.time_us, reset[1].time_us);
            clock_programmed = true;
        }
    EXPECT_TRUE(clock_programmed);
    const auto led1 = writes_to(kAvSettings + 0x18);
    const auto led2 = writes_to(kAvSettings + 0x08);
    ASSERT_EQ(led1.size(), 1u);
    ASSERT_EQ(led2.size(), 1u);
    EXPECT_EQ(led1[0].value, 32u);
    EXPECT_GT(led1[0].time_us, reset[1].time_us);
    EXPECT_GT(led2[0].time_us, led1[0].time_us);
    EXPECT_GT(writes_to(kAudioSelect).front().time_us, led2[0].time_us);
}

// No splash frames on the unit: neither engine gets a splash, so both keep the
// 1000/1001 flag they are built with. The first pass sets the shared clock to
// the 1000/1001 rate; nothing runs yet, so nothing is stopped.
TEST_F(DualProgram, FirstPassWithEmptySplashesSetsTheFractionalClock) {
    for (const char* file : {"/etc/black.encoded", "/etc/still.encoded"})
        std::filesystem::remove(root.path(file));
    start();
    const size_t first_pass = expect_line("elseif 1 condition");
    const std::string before = app->output().substr(0, first_pass);
    const size_t mrate =
        before.find("\t\t\t\t\t\t-------------------configuring for mrate----------------\n");
    ASSERT_NE(mrate, std::string::npos) << before;
    // The clock change of the first pass: a second hold in reset.
    EXPECT_NE(before.find("\n out of reset2\n", mrate), std::string::npos) << before;
    EXPECT_EQ(before.find("decode 0 stop"), std::string::npos) << before;
    EXPECT_EQ(before.find("decode 1 stop"), std::string::npos) << before;
    EXPECT_NEAR(chips::i2c_sim::clock_synth_output_hz(1, 0x6A), 148500000.0 / 1.001, 1000.0);
    EXPECT_EQ(writes_to(kAvSettings + 0x24).size(), 4u);
}

// Nobody reads the dashboard FIFO: messages wait for a reader, but SIGINT
// still stops the program in order.
TEST_F(DualProgram, StopsPromptlyWithoutADashboardReader) {
    dashboard.reset();
    start();
    // The splash of the second output is pushed just before the first
    // message, which then waits for a reader.
    const uint32_t splash_on = kDecoderBlocks[1] + offsetof(codec_info_str, menu_en);
    ASSERT_TRUE(eventually([&] { return peek<uint8_t>(splash_on) == 1; })) << app->output();
    app->signal(SIGINT);
    // Waiting for a reader, it would never stop; taking the pauses of the
    // messages it drops (five of 500 ms for each output), it would need 5 s.
    // On its own it needs a small part of a second.
    expect_clean_exit(*app, 3s);
    expect_in_order(app->output(), {"map_NdiReceiver_mem\n", "unmap_NdiReceiver_mem\n",
                                    "NDIlib_destroy()\n", "Stop Vandor Decode app\n"});
    EXPECT_EQ(app->output().find("start_decode"), std::string::npos) << app->output();
}

// The reader leaves as soon as the first output's connection text has
// reached it: the bit rate and the second output's texts of the same pass
// still wait for a reader when SIGINT comes.
TEST_F(DualProgram, StopsPromptlyWhenTheDashboardReaderLeaves) {
    start();
    expect_line("start_decode\n", expect_line("start_decode\n"));
    const size_t seen = dashboard->messages().size();
    ASSERT_TRUE(eventually([&] {
        const auto messages = dashboard->messages();
        for (size_t i = seen; i < messages.size(); ++i)
            if (key_of(messages[i]) == "cp2") return true;
        return false;
    })) << app->output();
    dashboard.reset();
    app->signal(SIGINT);
    // Waiting for a reader regardless of the exit flag, it would never stop.
    expect_clean_exit(*app, 60s);
    expect_in_order(app->output(), {"stop_decode because of user termination\n",
                                    "stop_decode 2 because of user termination\n",
                                    "unmap_NdiReceiver_mem\n", "Stop Vandor Decode app\n"});
}

}  // namespace
}  // namespace dual_program
