// The whole dual-output program against the stand-ins: two NDI sources of
// different formats decoded onto both outputs, format and rate changes while
// running, capture requests, failover, status LEDs and analog audio settings.

#include <sys/stat.h>

#include <set>

#include "dual_program.h"

namespace dual_program {
namespace {

ino_t inode_of(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(DualProgram, TwoSourcesOfDifferentFormatsPlayOnBothOutputs) {
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1");
    Source cam2(root, "HOST (Cam 2)", "1280x720", "60000/1001");
    choose(&cam1, &cam2);
    start();

    expect_message(R"({"dashboard_vid_input2":"Decode:720p59.94"})");
    expect_message(R"({"vid_res_two":"1280x720"})");
    EXPECT_GE(dashboard->wait_for(R"({"dashboard_vid_input1":"Decode:1080p30"})", 0s), 0);
    ASSERT_TRUE(eventually([] { return generator_lines(0) == 1125 && generator_lines(1) == 750; }))
        << generator_lines(0) << " " << generator_lines(1) << "\n"
        << app->output();
    EXPECT_TRUE(frames_flow(0));
    EXPECT_TRUE(frames_flow(1));

    // Mixed rate families: both outputs run from the integer clock.
    EXPECT_NEAR(chips::i2c_sim::clock_synth_output_hz(1, 0x6A), 148500000.0, 1000.0);
    EXPECT_TRUE(eventually([&] {
        auto one = status_file(1), two = status_file(2);
        return one["src_name"] == cam1.name() && one["src_ip"] == cam1.url() &&
               one["video_rez"] == "1920x1080" && two["src_name"] == cam2.name() &&
               two["src_ip"] == cam2.url() && two["video_rez"] == "1280x720";
    })) << root.read("/etc/quillon-dec1-status.json")
        << "\n"
        << root.read("/etc/quillon-dec2-status.json");

    // Both status files are replaced on every pass.
    for (const char* file : {"/etc/quillon-dec1-status.json", "/etc/quillon-dec2-status.json"}) {
        const std::string path = root.path(file);
        const ino_t first = inode_of(path);
        ASSERT_TRUE(eventually([&] { return inode_of(path) != first; }, 20s)) << file;
        const ino_t second = inode_of(path);
        EXPECT_TRUE(eventually([&] { return inode_of(path) != second; }, 20s)) << file;
    }

    // Every message is one member of a known key, as one JSON object.
    const std::set<std::string> keys = {"dashboard_vid_input1",
                                        "vid_res",
                                        "vid_fr",
                                        "vid_sra",
                                        "aud_ch",
                                        "aud_sr",
                                        "cp2",
                                        "avbr",
                                        "dashboard_vid_input2",
                                        "vid_res_two",
                                        "vid_fr_two",
                                        "vid_sra_two",
                                        "aud_ch_two",
                                        "aud_sr_two",
                                        "cp4",
                                        "avbr_two"};
    std::set<std::string> seen;
    for (const auto& message : dashboard->messages()) {
        const auto members = parse_flat_json_object(message);
        ASSERT_TRUE(members && members->size() == 1) << message;
        EXPECT_TRUE(keys.count(members->front().first)) << message;
        seen.insert(members->front().first);
    }
    EXPECT_EQ(seen, keys);
}

TEST_F(DualProgram, FormatChangesFollowTheSourceWhileRunning) {
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1");
    Source cam2(root, "HOST (Cam 2)", "1280x720", "60000/1001");
    choose(&cam1, &cam2);
    start();
    ASSERT_TRUE(eventually([] { return generator_lines(0) == 1125 && generator_lines(1) == 750; }))
        << app->output();
    ASSERT_TRUE(frames_flow(0));

    // A new size in the same rate family: output 1 is reprogrammed and the
    // code acknowledged while decoding goes on.
    size_t mark = app->output().size();
    const long before = static_cast<long>(dashboard->messages().size());
    cam1.change_format("1280x720 60/1", "pictures 1280x720");
    expect_line("\t\t\t\t\t\t\t\telse condition\n", mark);
    expect_message(R"({"dashboard_vid_input1":"Decode:720p60"})", before);
    EXPECT_TRUE(eventually([] { return generator_lines(0) == 750; }));
    EXPECT_TRUE(frames_flow(0));
    const std::string same_family = app->output().substr(mark);
    EXPECT_EQ(same_family.find("stop_decode"), std::string::npos) << same_family;
    EXPECT_EQ(same_family.find("configuring for"), std::string::npos) << same_family;

    // Into the 1000/1001 family, which output 2 already carries: both stop,
    // the shared clock changes, both are programmed and start again.
    mark = app->output().size();
    cam1.change_format("1920x1080 30000/1001", "pictures 1920x1080");
    mark = expect_line("configuring for mrate", mark);
    mark = expect_line("decode 0 stop\n", mark);
    mark = expect_line("decode 1 stop\n", mark);
    mark = expect_line("\n doing reset\n", mark);
    mark = expect_line("\n out of reset2\n", mark);
    mark = expect_line("start_decode\n", mark);
    expect_line("start_decode\n", mark);
    EXPECT_NEAR(chips::i2c_sim::clock_synth_output_hz(1, 0x6A), 148500000.0 / 1.001, 1000.0);
    EXPECT_TRUE(eventually([] {
        return generator_lines(0) == 1125 && generator_fractional_clock(0) == 1 &&
               generator_lines(1) == 750 && generator_fractional_clock(1) == 1;
    }));
    EXPECT_TRUE(frames_flow(0));
    EXPECT_TRUE(frames_flow(1));
}

// A decoder stopped for a clock change while its source sent a format that
// has no code must come back: once the source sends a valid format again,
// the output is programmed for it and frames flow.
TEST_F(DualProgram, DecoderStoppedWhileItsCodeWasZeroComesBack) {
    Source cam1(root, "HOST (Cam 1)", "1280x720", "60/1");
    Source cam2(root, "HOST (Cam 2)", "1920x1080", "30/1");
    choose(&cam1, &cam2);
    start();
    ASSERT_TRUE(eventually([] { return generator_lines(0) == 750 && generator_lines(1) == 1125; }))
        << app->output();

    cam1.change_format("640x360 30/1", "pictures 640x360");
    expect_message(R"({"dashboard_vid_input1":"Decode:VIDEO FORMAT INVALIDINPUT"})");
    const size_t mark = app->output().size();
    cam2.change_format("1920x1080 30000/1001", "pictures 1920x1080");
    expect_line("decode 0 stop\n", mark);

    cam1.change_format("1920x1080 30/1", "pictures 1920x1080");
    EXPECT_TRUE(eventually([] { return generator_lines(0) == 1125; })) << app->output();
    EXPECT_TRUE(frames_flow(0));
}

// Output 1's transmitter does not answer, so the output cannot take a code:
// the code is reported twice a pass, never acknowledged, and decoding does not
// start; once the transmitter answers, the next pass programs and starts. A
// new code of the same rate family while it is gone is not acknowledged
// either: the engine holds its frames back until the output takes it.
TEST_F(DualProgram, ACodeTheOutputRejectsIsReportedTwiceAndNeverAcknowledged) {
    const char* kTransmitterGone = "/dev/i2c-sim/control";
    root.write(kTransmitterGone, "absent 1 0x39\n");
    Source cam1(root, "HOST (Cam 1)", "1920x1080", "30/1");
    choose(&cam1, nullptr);
    start();
    const std::string input1 = R"({"dashboard_vid_input1":"Decode:)";
    const std::string input2 = R"({"dashboard_vid_input2":"Decode:1080p30"})";
    // Start-up's messages, decoder 1's first pass, then decoder 2's: two
    // reports of the rejected code between the two reports of decoder 2.
    const long start_up = expect_message(input2);
    const long second_pass = expect_message(input2, static_cast<size_t>(start_up) + 1);
    const auto messages = dashboard->messages();
    EXPECT_EQ(std::count(messages.begin() + start_up, messages.begin() + second_pass,
                         input1 + R"(1080p30"})"),
              2);
    size_t mark = expect_line("elseif 2 condition");
    const std::string first_pass = app->output().substr(0, mark);
    EXPECT_EQ(first_pass.find("start_decode"), std::string::npos) << first_pass;
    // The next pass tries again, and again does not start.
    mark = expect_line("elseif 1 condition", mark);
    EXPECT_EQ(app->output()
                  .substr(mark, app->output().find("elseif 2", mark) - mark)
                  .find("start_decode"),
              std::string::npos)
        << app->output().substr(mark);

    // Decoder 2 started on the first pass; this is decoder 1.
    mark = app->output().size();
    root.write(kTransmitterGone, "");
    expect_line("start_decode\n", mark);
    expect_message(R"({"cp2":"NDI SOURCE STATUS: Connected"})");
    ASSERT_TRUE(frames_flow(0));

    // Only the code changes while the transmitter is gone.
    root.write(kTransmitterGone, "absent 1 0x39\n");
    mark = app->output().size();
    long from = static_cast<long>(dashboard->messages().size());
    cam1.change_format("1280x720 60/1", "pictures 1280x720");
    expect_line("\t\t\t\t\t\t\t\telse condition\n", mark);
    from = expect_message(input1 + R"(720p60"})", static_cast<size_t>(from));
    expect_message(input1 + R"(720p60"})", static_cast<size_t>(from) + 1);
    expect_message(R"({"cp2":"NDI SOURCE STATUS: Changing Video Format"})",
                   static_cast<size_t>(from));
    EXPECT_FALSE(frames_flow(0));
    EXPECT_EQ(app->output().find("stop_decode", mark), std::string::npos);

    from = static_cast<long>(dashboard->messages().size());
    root.write(kTransmitterGone, "");
    expect_message(R"({"cp2":"NDI SOURCE STATUS: Connected"})", static_cast<size_t>(from));
    EXPECT_TRUE(frames_flow(0));
    EXPECT_EQ(generator_lines(0), 750);
}

TEST_F(DualProgram, CaptureRequestAndFailoverShowInFilesAndStatus) {
    Source main(root, "HOST (Main)", "1920x1080", "30/1");
    Source backup(root, "HOST (Backup)", "1920x1080", "30/1", {"--address", "127.0.0.7"});
    choose(&main, nullptr, &backup);
    start();
    ASSERT_TRUE(eventually([&] {
        auto status = status_file(1);
        return status["src_name"] == main.name() && status["src_ip"] == main.url();
    })) << root.read("/etc/quillon-dec1-status.json");
    ASSERT_TRUE(frames_flow(0));

    root.write("/tmp/quillon-dec1-cap", "1");
    expect_line("Capture enable request came \n");
    EXPECT_TRUE(eventually([&] {
        return !root.exists("/tmp/quillon-dec1-cap") &&
               root.exists("/etc/quillon-cap1-frame-info-setup.json") &&
               std::filesystem::file_size(root.path("/etc/dec1_captured_frame.encoded")) > 0;
    }));
    EXPECT_NE(root.read("/etc/quillon-cap1-frame-info-setup.json").find("1920"), std::string::npos)
        << root.read("/etc/quillon-cap1-frame-info-setup.json");

    main.process().signal(SIGHUP);
    ASSERT_TRUE(main.process().wait_for("withdrawn", 10s));
    EXPECT_TRUE(eventually([&] {
        auto status = status_file(1);
        return status["src_name"] == backup.name() && status["src_ip"] == backup.url();
    })) << root.read("/etc/quillon-dec1-status.json");
}

struct Led {
    uint32_t a, b, c;
    bool operator==(const Led&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Led& l) {
    return os << "(" << l.a << ", " << l.b << ", " << l.c << ")";
}

// The values last latched into LED 1 (ws1) or LED 2 (ws2).
Led led(int number) {
    const uint32_t data = kAvSettings + (number == 1 ? 0x18 : 0x08);
    return {peek<uint32_t>(data), peek<uint32_t>(data + 4), peek<uint32_t>(data + 8)};
}

size_t led_writes(int number) {
    const uint32_t data = kAvSettings + (number == 1 ? 0x18 : 0x08);
    size_t n = 0;
    for (const auto& e : platform::sim::read_mem_trace()) n += e.phys == data ? 1 : 0;
    return n;
}

TEST_F(DualProgram, LedsFollowConnectionAndTally) {
    Source cam2(root, "HOST (Cam 2)", "1280x720", "60/1",
                {"--tally", R"(<ndi_tally_echo on_program="false" on_preview="true"/>)",
                 "--tally-interval", "200"});
    choose(nullptr, &cam2);
    root.write("/etc/quillon-dec2-settings.json", R"({"TallyMode":"TallyOn"})");
    start();
    const Led green{0, 32, 0}, red{32, 0, 0}, dark{0, 0, 0};
    // On preview only, connected, tally shown: green.
    EXPECT_TRUE(eventually([&] { return led(2) == green; })) << led(2);
    // LED 1 keeps its start-up colour: no source, mode unchanged, never rewritten.
    EXPECT_EQ(led(1), red);
    EXPECT_EQ(led_writes(1), 1u);

    root.write("/etc/quillon-dec2-settings.json", R"({"TallyMode":"NoTally"})");
    EXPECT_TRUE(eventually([&] { return led(2) == dark; })) << led(2);
    root.write("/etc/quillon-dec2-settings.json", R"({"TallyMode":"VideoMode"})");
    EXPECT_TRUE(eventually([&] { return led(2) == green; })) << led(2);
    cam2.process().signal(SIGHUP);
    EXPECT_TRUE(eventually([&] { return led(2) == red; })) << led(2);
}

// The rows of the LED table the test above leaves: in "TallyOn", a source on
// program and on preview at once shows (32, 0, 0), as does one on neither, and
// a decoder without a connection is dark, whatever tally its source last sent.
TEST_F(DualProgram, TallyLedsOnProgramAndPreviewOnNeitherAndDisconnected) {
    Source cam1(root, "HOST (Cam 1)", "1280x720", "60/1",
                {"--tally", R"(<ndi_tally_echo on_program="true" on_preview="true"/>)",
                 "--tally-interval", "200"});
    Source cam2(root, "HOST (Cam 2)", "1280x720", "60/1",
                {"--tally", R"(<ndi_tally_echo on_program="false" on_preview="false"/>)",
                 "--tally-interval", "200"});
    choose(&cam1, &cam2);
    for (const char* file : {"/etc/quillon-dec1-settings.json", "/etc/quillon-dec2-settings.json"})
        root.write(file, R"({"TallyMode":"TallyOn"})");
    start();
    const Led red{32, 0, 0}, dark{0, 0, 0};
    EXPECT_TRUE(eventually([&] { return led(1) == red && led_writes(1) >= 2; })) << led(1);
    // Connected (a write after the start-up colour), on neither.
    EXPECT_TRUE(eventually([&] { return led(2) == red && led_writes(2) >= 2; })) << led(2);

    cam1.process().signal(SIGHUP);
    EXPECT_TRUE(eventually([&] { return led(1) == dark; })) << led(1);
    EXPECT_EQ(led(2), red);
}

TEST_F(DualProgram, AnalogAudioFollowsItsSettingsEveryPass) {
    root.write("/etc/quillon-audio-settings.json",
               R"({"AnalogAudioInGain":"50","AnalogAudioOutGain":"150",)"
               R"("AnalogAudiooutputselect":"DecodeMaintwo"})");
    start();
    const auto codec = [] { return chips::i2c_sim::registers(0, 0x18); };
    const auto select = [] { return peek<uint32_t>(kAudioSelect); };
    // 150 % is limited to 100 %: volume 0, not the mute bits of -64.
    const std::map<std::string, uint8_t> first = {
        {"00:0f", 60}, {"00:10", 60}, {"00:2b", 0}, {"00:2c", 0}};
    ASSERT_TRUE(eventually([&] { return codec() == first && select() == 1; })) << app->output();

    // Only a negative input gain and a select word in another case.
    root.write("/etc/quillon-audio-settings.json",
               R"({"AnalogAudioInGain":"-20","AnalogAudiooutputselect":"decodemain"})");
    const std::map<std::string, uint8_t> second = {
        {"00:0f", 0}, {"00:10", 0}, {"00:2b", 128}, {"00:2c", 128}};
    EXPECT_TRUE(eventually([&] { return codec() == second && select() == 2; }));

    root.write("/etc/quillon-audio-settings.json", R"({"AnalogAudiooutputselect":"DecodeMain"})");
    EXPECT_TRUE(eventually([&] { return select() == 0; }));
}

}  // namespace
}  // namespace dual_program
