// Runs lumo_4k_dec_app as a process on a root of its own, against the chip
// models, the NDI stand-in with test sources, the camera model on its serial
// port, the host playback card and a dashboard reader, and looks at what comes
// out: the output's registers, the decoder memory, the LED writes over time,
// the dashboard messages and files, and what it prints.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>

#include "camera/camera_model.h"
#include "chips/i2c_sim.h"
#include "common/lt8618/timing_gen.h"
#include "platform/physmem_sim.h"
#include "simulated_decoder.h"
#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/fifo_reader.h"
#include "testing/play_card.h"
#include "testing/program_output.h"
#include "testing/temp_root.h"
#include "uhd_board_map.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::expect_clean_exit;
using testing_support::expect_in_order;

using lumo_test::kLedPwm;
using lumo_test::kTimingGen;
constexpr uint32_t kInfoBase = 0x43CB0000, kBuffersBase = 0x3C000000;

// The LED's steps, the frames and the audio take their own time, the more so
// on a loaded machine under the sanitizers: the bound only ends a run where
// they stopped.
bool eventually(const std::function<bool()>& condition) {
    return testing_support::eventually(condition, 60s);
}

struct Led {
    uint32_t select, rise, fall;
    bool operator==(const Led&) const = default;
};

class UhdApp : public ::testing::Test {
  protected:
    void SetUp() override {
        root.write("/etc/still.encoded", "");
        std::filesystem::copy_file(std::string(QUILLON_SPLASH_DIR) + "/still.encoded",
                                   root.path("/etc/still.encoded"),
                                   std::filesystem::copy_options::overwrite_existing);
    }

    void settings(const std::string& screen_saver, const std::string& led_mode) {
        root.write("/etc/quillon-vd-hdmi1-settings.json",
                   R"({"ajin":"50","ajout":"75","ajoutsel":"x","ss":")" + screen_saver +
                       R"(","glmode":")" + led_mode + R"(","cs":"rgb"})");
    }

    std::unique_ptr<ChildProcess> start_app() {
        return std::make_unique<ChildProcess>(
            std::vector<std::string>{testing_support::built_program("lumo/lumo_4k_dec_app")});
    }

    std::unique_ptr<ChildProcess> start_source(const std::string& name,
                                               std::vector<std::string> extra) {
        std::vector<std::string> args = {
            testing_support::built_program("standins/ndi/test-source/ndi-test-source"),
            "--name",
            name,
            "--clip-frames",
            "4",
            "--video-control",
            root.path("/tmp/source-format")};
        args.insert(args.end(), extra.begin(), extra.end());
        auto source = std::make_unique<ChildProcess>(args);
        EXPECT_TRUE(source->wait_for("ready ", 120s)) << source->output();
        const auto ready = source->output().find("ready ");
        const std::string url =
            source->output().substr(ready + 6, source->output().find(' ', ready + 6) - ready - 6);
        root.write("/etc/quillon_ndi_src.json",
                   "{\"" + name + "\":\"" + url + "\",\"None\":\"None\"}");
        root.write("/etc/quillon-source1-name", name);
        return source;
    }

    // "select x count" for each run of writes with one colour, for messages.
    static std::string runs(const std::vector<Led>& leds) {
        std::string text;
        for (size_t i = 0, n = 1; i < leds.size(); ++i, ++n) {
            if (i + 1 == leds.size() || leds[i + 1].select != leds[i].select) {
                text += std::to_string(leds[i].select) + "x" + std::to_string(n) + " ";
                n = 0;
            }
        }
        return text;
    }

    // The LED settings in the order the program wrote them.
    static std::vector<Led> led_writes() {
        std::vector<Led> leds;
        for (const auto& e : platform::sim::read_mem_trace()) {
            if (e.phys == kLedPwm) leds.push_back({static_cast<uint32_t>(e.value), 0, 0});
            if (e.phys == kLedPwm + 4 && !leds.empty())
                leds.back().rise = static_cast<uint32_t>(e.value);
            if (e.phys == kLedPwm + 8 && !leds.empty())
                leds.back().fall = static_cast<uint32_t>(e.value);
        }
        return leds;
    }

    // The programmable logic's side of the decoder, reading each buffer as it
    // is announced.
    void follow_decoder() {
        logic = std::make_unique<SimulatedDecoder>(root.path("/dev/mem"), kInfoBase, kBuffersBase);
        follower = std::jthread([this](std::stop_token stop) {
            while (!stop.stop_requested()) {
                logic->regs().currect_read_buff = logic->regs().lastwriteBuffer;
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    // Frames reach the decoder: the buffer announced last keeps changing.
    bool frames_flow() {
        const int first = logic->regs().lastwriteBuffer;
        return testing_support::eventually([&] { return logic->regs().lastwriteBuffer != first; },
                                           10s);
    }

    // Switches the running source to another format and waits until it sends it.
    void change_format(ChildProcess& source, const std::string& format, const std::string& size) {
        const size_t from = source.output().size();
        root.write("/tmp/source-format", format);
        ASSERT_TRUE(source.wait_for(" pictures " + size + " ", 120s, from)) << source.output();
    }

    lt8618_timing_gen_str generator() const {
        lt8618_timing_gen_str g{};
        platform::sim::read_physical(kTimingGen, &g, sizeof g);
        return g;
    }

    testing_support::TempRoot root;
    std::unique_ptr<SimulatedDecoder> logic;
    std::jthread follower;
};

// How often message arrived at index from or later.
long count_from(const testing_support::FifoReader& dashboard, const std::string& message,
                long from) {
    const std::vector<std::string> all = dashboard.messages();
    return std::count(all.begin() + std::min<long>(from, static_cast<long>(all.size())), all.end(),
                      message);
}

// Without a source: the still splash (1080p at 30000/1001) is programmed on
// the first pass and decoding starts; the LED shows the serial loop-back, then
// the fast red pulse of no source once the plug is pulled; the dashboard
// starts with the invalid format; SIGINT stops in order and leaves the LED red.
TEST_F(UhdApp, SplashFormatLoopBackAndNoSourceThenOrderlyStop) {
    settings("delfbd", "1");
    serial_model::CameraModel plug(serial_model::CameraMode::loopback);
    testing_support::FifoReader dashboard(root.path("/tmp/quillon-dashboard-pipe"));
    auto app = start_app();
    ASSERT_TRUE(app->wait_for("v_count match v_act_cal:1080 h_tal_cal:1920\n", 60s))
        << app->output();
    ASSERT_TRUE(app->wait_for("start_decode\n", 30s)) << app->output();
    EXPECT_EQ(generator().int_line_pix_count_tot, 4400);
    EXPECT_TRUE(chips::i2c_sim::transmitter_output_on(1, 0x39));
    EXPECT_GE(dashboard.wait_for(R"({"dashboard_vid_input":"Decode:1080p29.97"})", 30s), 1);
    // Start-up's format messages, the splash already loaded; the connection
    // messages of the passes follow.
    const std::vector<std::string> messages = dashboard.messages();
    ASSERT_GE(messages.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(messages.begin(), messages.begin() + 6),
              (std::vector<std::string>{
                  R"({"dashboard_vid_input":"Decode:VIDEO FORMAT INVALIDINPUT"})",
                  R"({"vid_res":"1920x1080"})", R"({"vid_fr":"29.97"})", R"({"vid_sra":""})",
                  R"({"aud_ch":"2"})", R"({"aud_sr":"48k"})"}));
    auto keyed = [&](const std::string& key) {
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.rfind("{\"" + key + "\":", 0) == 0;
        });
    };
    EXPECT_GE(keyed("cp2"), 1);
    EXPECT_GE(keyed("avbr"), 1);

    // Loop-back: a red rise then a green fall, 101 steps each.
    ASSERT_TRUE(plug.wait_for_frames(1, 10s));
    // The top of the red rise meets the top of the green fall; the steps
    // take their own time, the more so on a loaded machine.
    const std::vector<Led> turn = {{6, 100, 0}, {5, 100, 0}};
    std::vector<Led> leds;
    auto top = leds.end();
    ASSERT_TRUE(eventually([&] {
        leds = led_writes();
        top = std::search(leds.begin(), leds.end(), turn.begin(), turn.end());
        return std::distance(leds.begin(), top) >= 100 && std::distance(top, leds.end()) > 101;
    })) << runs(leds);
    EXPECT_EQ(*(top - 100), (Led{6, 0, 100}));
    EXPECT_EQ(*(top - 50), (Led{6, 50, 50}));
    EXPECT_EQ(*(top + 51), (Led{5, 50, 50}));
    EXPECT_EQ(*(top + 101), (Led{5, 0, 100}));

    // No answer on the port and no source: red both ways.
    // (A loop-back cycle holds at most 101 red writes in a row.)
    plug.set_mode(serial_model::CameraMode::silent);
    EXPECT_TRUE(eventually([&] {
        leds = led_writes();
        if (leds.size() < 150) return false;
        const std::vector<Led> last(leds.end() - 150, leds.end());
        return std::all_of(last.begin(), last.end(), [](const Led& l) { return l.select == 6u; }) &&
               std::find(last.begin(), last.end(), Led{6, 30, 70}) != last.end();
    })) << runs(leds);

    app->signal(SIGINT);
    expect_clean_exit(*app, 60s);
    expect_in_order(app->output(),
                    {"Start LUMO DECODE Application\n", "init ndi\n", "map_NdiReceiver_mem\n",
                     "start_decode\n", "stop_decode\n", "unmap_NdiReceiver_mem\n",
                     "NDIlib_destroy()\n", "End LUMO DECODE Application\n"});
    EXPECT_EQ(led_writes().back(), (Led{6, 100, 0}));
    EXPECT_EQ(generator().main_clock_sel, 0);
    const std::string status = root.read("/etc/quillon-dec-src1-status.json");
    EXPECT_EQ(status.rfind(R"({"con_stat":")", 0), 0u) << status;
    EXPECT_NE(status.find(R"("src_name":"None","src_ip":"None")"), std::string::npos) << status;
}

// A 3840x2160 source at 30000/1001 on program and preview tally, LED mode off: the output
// set up for code 52, frames reaching the decoder, audio playing, the tally
// colour on the LED. The source then changes to 3840x2160 at 24 (no timing
// for it: the output rejects it) and then to 1080p at 30000/1001: the program
// stays alive and follows.
TEST_F(UhdApp, FollowsA2160pSourceThroughARejectedFormatToTheNextOne) {
    settings("delfbd", "0");
    testing_support::PlayCard card(root, "qlndecodeplay");
    root.write("/tmp/source-format", "3840x2160 30000/1001");
    auto source =
        start_source("HOST (UHD)", {"--video", "3840x2160", "--rate", "30000/1001", "--tally",
                                    R"(<ndi_tally_echo on_program="true" on_preview="true"/>)",
                                    "--tally-interval", "300"});
    auto app = start_app();
    follow_decoder();

    ASSERT_TRUE(app->wait_for("v_count match v_act_cal:2160 h_tal_cal:3840\n", 90s))
        << app->output();
    lt8618_timing_gen_str g = generator();
    EXPECT_EQ(g.output_ddr_en, 1);
    EXPECT_EQ(g.main_clock_sel, 1);
    // Frames go round the four buffers.
    std::set<int> written;
    EXPECT_TRUE(eventually([&] {
        written.insert(logic->regs().lastwriteBuffer);
        return written.size() == 4;
    })) << written.size();
    // Audio plays with the video.
    ASSERT_TRUE(card.wait_for("prepare", 1, 30s));
    EXPECT_TRUE(eventually([&] { return card.played().size() > 48000; })) << card.played().size();
    // Connected, LED mode off, on program (and on preview too): steady red.
    EXPECT_EQ(led_writes().back(), (Led{6, 100, 0}));

    // A capture request is taken within a pass and its marker removed.
    root.write("/tmp/quillon-dec-cap", "1");
    ASSERT_TRUE(app->wait_for("Capture enable request came \n", 10s)) << app->output();
    EXPECT_TRUE(testing_support::eventually(
        [&] { return !std::filesystem::exists(root.path("/tmp/quillon-dec-cap")); }));

    // LED mode on: a slow green pulse while connected, whatever the tally.
    settings("delfbd", "1");
    std::vector<Led> leds;
    EXPECT_TRUE(eventually([&] {
        leds = led_writes();
        if (leds.size() < 40) return false;
        const std::vector<Led> last(leds.end() - 40, leds.end());
        return std::all_of(last.begin(), last.end(), [](const Led& l) { return l.select == 5u; }) &&
               last.front().rise != last.back().rise;
    })) << runs(leds);

    const size_t before_change = app->output().size();
    root.write("/tmp/source-format", "3840x2160 24/1");
    // A new rate family: decoding stops, the output rejects the code, and
    // decoding starts again all the same.
    const auto stopped = app->wait_for("stop_decode\n", 60s, before_change);
    ASSERT_TRUE(stopped) << app->output();
    const auto restarted = app->wait_for("start_decode\n", 60s, *stopped);
    ASSERT_TRUE(restarted) << app->output();
    EXPECT_EQ(app->output().find("v_count match", before_change), std::string::npos);
    // The rejected code is tried again on later passes, in its new rate
    // family: decoding, and with it the source's connection, is left alone.
    size_t attempt = *restarted;
    for (int pass = 0; pass < 3; ++pass) {
        const auto tried = app->wait_for("IDT 6965 config start\n", 60s, attempt);
        ASSERT_TRUE(tried) << app->output(*restarted);
        attempt = *tried;
    }
    EXPECT_EQ(app->output().find("_decode\n", *restarted), std::string::npos)
        << app->output(*restarted);
    root.write("/tmp/source-format", "1920x1080 30000/1001");
    ASSERT_TRUE(app->wait_for("v_count match v_act_cal:1080 h_tal_cal:1920\n", 90s, *restarted))
        << app->output();
    g = generator();
    EXPECT_EQ(g.output_ddr_en, 0);
    EXPECT_EQ(g.main_clock_sel, 1);

    app->signal(SIGINT);
    expect_clean_exit(*app, 60s);
}

// A fresh unit: no HDMI output settings file, so the screen saver is the
// captured frame, and nothing has been captured yet: no splash gives the
// engine a code at start. Decoding starts all the same, so the source shows.
TEST_F(UhdApp, FreshUnitWithNothingCapturedShowsItsSource) {
    auto source = start_source("HOST (Fresh)", {"--video", "1920x1080", "--rate", "30/1"});
    auto app = start_app();
    follow_decoder();
    ASSERT_TRUE(app->wait_for("v_count match v_act_cal:1080 h_tal_cal:1920\n", 90s))
        << app->output();
    EXPECT_TRUE(frames_flow()) << app->output();
    EXPECT_EQ(generator().int_line_pix_count_tot, 4400);
    app->signal(SIGINT);
    expect_clean_exit(*app, 60s);
}

// The code the output is set up for stays acknowledged through codes it cannot
// take: a code of the same rate family is programmed in place; a code without
// a timing is reported twice a pass and changes nothing; code 0 is dropped as
// a format change; back at the acknowledged code nothing is reprogrammed.
TEST_F(UhdApp, KeepsItsCodeThroughARejectedCodeAndCodeZero) {
    settings("delfbd", "0");
    testing_support::FifoReader dashboard(root.path("/tmp/quillon-dashboard-pipe"));
    root.write("/tmp/source-format", "1920x1080 25/1");
    auto source = start_source("HOST (UHD)", {"--video", "1920x1080", "--rate", "25/1"});
    auto app = start_app();
    follow_decoder();
    const std::string input = R"({"dashboard_vid_input":"Decode:)";
    ASSERT_GE(dashboard.wait_for(input + R"(1080p25"})", 120s), 0) << app->output();
    ASSERT_TRUE(frames_flow()) << app->output();

    // Same rate family, new code: reprogrammed while decoding goes on.
    size_t mark = app->output().size();
    long from = static_cast<long>(dashboard.messages().size());
    change_format(*source, "3840x2160 25/1", "3840x2160");
    ASSERT_TRUE(app->wait_for("v_count match v_act_cal:2160 h_tal_cal:3840\n", 90s, mark))
        << app->output(mark);
    ASSERT_GE(dashboard.wait_for(input + R"(2160p25"})", 60s, from), 0);
    EXPECT_TRUE(frames_flow());
    EXPECT_EQ(app->output(mark).find("_decode"), std::string::npos) << app->output(mark);

    const std::string rejected = input + R"(2160p24"})";
    const std::string invalid = input + R"(VIDEO FORMAT INVALIDINPUT"})";
    // Waits until the source's format has been seen on three passes (each
    // ends with a connection message) and says what the program printed.
    auto three_passes = [&](size_t printed_from, long messages_from) {
        EXPECT_TRUE(testing_support::eventually(
            [&] {
                const auto all = dashboard.messages();
                return std::count_if(all.begin() + messages_from, all.end(), [](const auto& m) {
                           return m.rfind(R"({"cp2":)", 0) == 0;
                       }) >= 3;
            },
            60s));
        return app->output(printed_from);
    };
    for (const bool then_zero : {false, true}) {
        SCOPED_TRACE(then_zero ? "rejected, then code 0, then back" : "rejected, then back");
        // No timing for 2160p24: reported twice in a pass, nothing else.
        mark = app->output().size();
        from = static_cast<long>(dashboard.messages().size());
        change_format(*source, "3840x2160 24/1", "3840x2160");
        EXPECT_TRUE(testing_support::eventually(
            [&] { return count_from(dashboard, rejected, from) >= 2; }, 60s));
        ASSERT_TRUE(app->wait_for(" video formats are not matching.\n", 10s, mark));
        if (then_zero) {
            // 2160p60 has no code: its frames are held back as a format change.
            mark = app->output().size();
            from = static_cast<long>(dashboard.messages().size());
            change_format(*source, "3840x2160 60/1", "3840x2160");
            EXPECT_TRUE(testing_support::eventually(
                [&] { return count_from(dashboard, invalid, from) >= 2; }, 60s));
            const std::string printed = three_passes(mark, from);
            EXPECT_EQ(printed.find("video_format_not_valid."), std::string::npos) << printed;
            EXPECT_NE(printed.find(" video formats are not matching.\n"), std::string::npos);
            EXPECT_EQ(count_from(dashboard,
                                 R"({"cp2":"NDI SOURCE STATUS: Video Format Not valid"})", from),
                      0);
        }
        // Back at the acknowledged code: frames flow, nothing is programmed.
        mark = app->output().size();
        from = static_cast<long>(dashboard.messages().size());
        change_format(*source, "3840x2160 25/1", "3840x2160");
        EXPECT_TRUE(frames_flow());
        const std::string printed = three_passes(mark, from);
        EXPECT_EQ(printed.find("\nlt8618_config\n"), std::string::npos) << printed;
        EXPECT_EQ(count_from(dashboard, input + R"(2160p25"})", from), 0);
        EXPECT_EQ(printed.find("_decode"), std::string::npos) << printed;
    }
    EXPECT_EQ(generator().int_total_line_count, 2250);

    app->signal(SIGINT);
    expect_clean_exit(*app, 60s);
}

}  // namespace
