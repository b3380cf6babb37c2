#pragma once

// vandor-decode-app run as a process on a root of its own, with NDI test
// sources, a reader on the dashboard FIFO, and helpers that look at what the
// program left in simulated memory, on the I2C buses and in its files.

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "chips/i2c_sim.h"
#include "codec_info.h"
#include "dual/hw/vtcdriv.h"
#include "flat_json.h"
#include "platform/physmem_sim.h"
#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/fifo_reader.h"
#include "testing/temp_root.h"

namespace dual_program {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// Sources first make their clips with ffmpeg, and tests run in parallel under
// the sanitizers; a pass of the program takes several seconds.
inline constexpr auto kStartWait = 120s;
inline constexpr auto kPassWait = 60s;

inline constexpr uint32_t kGenerators[] = {0x43CA0000, 0x43CC0000};
inline constexpr uint32_t kDecoderBlocks[] = {0x43CB0000, 0x43C30000};
inline constexpr uint32_t kAvSettings = 0x43C00000;
inline constexpr uint32_t kAudioSelect = 0x41240000;

inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = kPassWait) {
    return testing_support::eventually(condition, timeout, 50ms);
}

template <typename T>
T peek(uint32_t phys) {
    T value{};
    platform::sim::read_physical(phys, &value, sizeof value);
    return value;
}

// Lines per frame the output's timing generator runs: 1125 for 1080p, 750 for 720p.
inline uint16_t generator_lines(int output) {
    return peek<uint16_t>(kGenerators[output] +
                          offsetof(lt8618_timing_gen_str, int_total_line_count));
}

inline uint8_t generator_fractional_clock(int output) {
    return peek<uint8_t>(kGenerators[output] + offsetof(lt8618_timing_gen_str, main_clock_sel));
}

// Frames reach a decoder when the buffer the engine announced last keeps changing.
inline bool frames_flow(int decoder) {
    const uint32_t at = kDecoderBlocks[decoder] + offsetof(codec_info_str, lastwriteBuffer);
    const uint8_t first = peek<uint8_t>(at);
    return eventually([&] { return peek<uint8_t>(at) != first; }, 5s);
}

// A source of the loopback network whose format a test can change while it runs.
class Source {
  public:
    // Without audio unless asked for (extra then holds the audio options).
    Source(const testing_support::TempRoot& root, std::string name, const std::string& video,
           const std::string& rate, std::vector<std::string> extra = {}, bool audio = false)
        : name_(std::move(name)),
          control_(root.path("/tmp/format-" + std::to_string(std::hash<std::string>{}(name_)))) {
        std::vector<std::string> args = {
            testing_support::built_program("standins/ndi/test-source/ndi-test-source"),
            "--name",
            name_,
            "--video",
            video,
            "--rate",
            rate,
            "--video-control",
            control_};
        if (!audio) args.push_back("--no-audio");
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<ChildProcess>(args);
        const auto ready = process_->wait_for("ready ", kStartWait);
        EXPECT_TRUE(ready) << process_->output();
        if (!ready) return;
        const std::string out = process_->output();
        url_ = out.substr(*ready, out.find(' ', *ready) - *ready);
    }

    const std::string& name() const { return name_; }
    const std::string& url() const { return url_; }
    ChildProcess& process() { return *process_; }

    // Switches the running source to another format and waits until it sends it.
    void change_format(const std::string& format, const std::string& announced) {
        const size_t from = process_->output().size();
        std::ofstream(control_) << format;
        ASSERT_TRUE(process_->wait_for(announced, kStartWait, from)) << process_->output();
    }

  private:
    std::string name_;
    std::string control_;
    std::unique_ptr<ChildProcess> process_;
    std::string url_;
};

class DualProgram : public ::testing::Test {
  protected:
    DualProgram() {
        // The splash frames the board gets with its firmware.
        for (const char* frame : {"black.encoded", "still.encoded"})
            std::filesystem::copy_file(std::string(QUILLON_SPLASH_DIR) + "/" + frame,
                                       root.path(std::string("/etc/") + frame));
    }

    ~DualProgram() override {
        if (app && !app->wait_exit(0ms)) {
            app->signal(SIGINT);
            app->wait_exit(60s);
        }
    }

    // The finder's list, and the sources chosen for the outputs: main (and
    // failover) of output 1, then of output 2; null leaves one unset.
    void choose(Source* main1, Source* main2, Source* failover1 = nullptr) {
        std::string list = "{";
        for (Source* s : {main1, main2, failover1})
            if (s != nullptr) list += "\"" + s->name() + "\":\"" + s->url() + "\",";
        root.write("/etc/quillon_ndi_src.json", list + "\"None\":\"None\"}");
        if (main1 != nullptr) root.write("/etc/quillon-source1-name", main1->name());
        if (main2 != nullptr) root.write("/etc/quillon-source2-name", main2->name());
        if (failover1 != nullptr)
            root.write("/etc/quillon-source1-name-decfailover", failover1->name());
    }

    void start() {
        app = std::make_unique<ChildProcess>(
            std::vector<std::string>{testing_support::built_program("dual/app/vandor-decode-app")},
            std::map<std::string, std::string>{
                {"PATH", std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")}});
    }

    // Waits for the program to print text (after output position from).
    size_t expect_line(const std::string& text, size_t from = 0,
                       std::chrono::milliseconds timeout = kPassWait) {
        const auto at = app->wait_for(text, timeout, from);
        EXPECT_TRUE(at) << "no \"" << text << "\" in:\n" << app->output().substr(from);
        return at.value_or(from);
    }

    long expect_message(const std::string& message, size_t from = 0) {
        const long at = dashboard->wait_for(message, kPassWait, from);
        EXPECT_GE(at, 0) << message << " not among the dashboard messages";
        return at;
    }

    std::map<std::string, std::string> status_file(int decoder) const {
        const std::string text =
            root.read("/etc/quillon-dec" + std::to_string(decoder) + "-status.json");
        std::map<std::string, std::string> out;
        if (const auto members = parse_flat_json_object(text))
            for (const auto& [key, value] : *members) out[key] = value;
        return out;
    }

    testing_support::TempRoot root;
    std::unique_ptr<testing_support::FifoReader> dashboard =
        std::make_unique<testing_support::FifoReader>(root.path("/tmp/quillon-dashboard-pipe"));
    std::unique_ptr<ChildProcess> app;
};

}  // namespace dual_program
