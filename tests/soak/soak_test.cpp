// A bounded soak run of the whole system: the dual-output decoder plays test
// sources that change format and rate, go away and come back, and are switched
// by rewriting the source-name files under it, while browsers hammer the web
// UI with logged-in page views. While a source is steady every picture it
// sends must be pushed to its decoder; at the end the decoder's and the web
// UI's resident memory and open descriptors must be what they were after the
// warm-up.
//
// It runs for QUILLON_SOAK_SECONDS (scripts/soak.sh) and skips itself without
// it. Memory is only meaningful in a build without sanitizers.

#include <cstdio>
#include <filesystem>
#include <functional>

#include "dual_program.h"
#include "loop_watch.h"
#include "memory_trend.h"
#include "push_watch.h"
#include "testing/play_card.h"
#include "testing/process_usage.h"
#include "web_hammer.h"
#include "webui_fixture.h"

namespace soak {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dual_program::Source;
using Clock = std::chrono::steady_clock;

constexpr const char* kPassword = "soak-pass-1";
constexpr int kBrowsers = 3;
constexpr int kChangeKinds = 4;
constexpr auto kSteadyWindow = 6s;
constexpr auto kSettleWait = 120s;
constexpr double kSettledRun = 6;  // seconds
constexpr auto kLookEvery = 5ms;
// Resident anonymous memory may grow this much over the cycles after the
// warm-up, judged by its trend (memory_trend.h): the decoder swings by about
// 2 MiB from cycle to cycle with no trend. Holding 2 KiB per frame grows it
// by megabytes per cycle.
constexpr double kAnonGrowthKib = 1024;

struct Format {
    int width = 0, height = 0;
    const char* rate = "";
    double fps = 0;

    bool operator==(const Format& o) const {
        return width == o.width && height == o.height && std::string_view(rate) == o.rate;
    }
};

std::string size_of(const Format& f) {
    return std::to_string(f.width) + "x" + std::to_string(f.height);
}

// Output 1's source walks through these, crossing between the integer and the
// 1000/1001 rates (which stops and restarts both decoders for the shared clock).
constexpr Format kStart1 = {1920, 1080, "30/1", 30};
constexpr Format kFormats1[] = {
    {1280, 720, "60/1", 60}, {1920, 1080, "30000/1001", 29.97}, {1920, 1080, "25/1", 25}, kStart1};
// Output 2 plays one of two sources of the same format; their clips differ in
// sampling, so the pictures pushed tell which one plays.
constexpr Format kFormat2 = {1280, 720, "60000/1001", 59.94};

struct Usage {
    size_t rss_kib = 0, anon_kib = 0, descriptors = 0;
};

// Descriptors come and go while a program runs a command or a page is being
// answered; the fewest seen over two seconds is what it holds at rest.
Usage usage_of(pid_t pid) {
    Usage u;
    u.descriptors = testing_support::open_descriptors(pid);
    for (auto until = Clock::now() + 2s; Clock::now() < until;) {
        std::this_thread::sleep_for(100ms);
        u.descriptors = std::min(u.descriptors, testing_support::open_descriptors(pid));
    }
    u.rss_kib = testing_support::status_kib(pid, "VmRSS").value_or(0);
    u.anon_kib = testing_support::status_kib(pid, "RssAnon").value_or(0);
    return u;
}

int soak_seconds() {
    const char* text = std::getenv("QUILLON_SOAK_SECONDS");
    return text != nullptr ? std::atoi(text) : 0;
}

class Soak : public dual_program::DualProgram {
  protected:
    // One output: its decoder's pushes, and what its source sends.
    struct Output {
        std::unique_ptr<PushWatch> watch;
        Format format;
        std::string name;
    };

    void SetUp() override {
        if (soak_seconds() <= 0)
            GTEST_SKIP() << "runs when QUILLON_SOAK_SECONDS is set (scripts/soak.sh)";
        cam1 = std::make_unique<Source>(root, "SOAK (Cam 1)", size_of(kStart1), kStart1.rate,
                                        std::vector<std::string>{"--audio-tone", "440"}, true);
        cam2 = start_cam2();
        cam3 = std::make_unique<Source>(root, "SOAK (Cam 3)", size_of(kFormat2), kFormat2.rate,
                                        std::vector<std::string>{"--fourcc", "SHQ2"});
        root.write("/etc/quillon_ndi_src.json", source_list());
        setenv("NDI_STANDIN_LOG", root.path("/var/log/ndi-calls.log").c_str(), 1);
        // Frames (hundreds of KiB each) always come from their own mappings and
        // go back at once. Otherwise the allocator raises its mapping threshold
        // after the first frame freed and keeps frames in each thread's arena, and
        // every decoder restart (new threads, other arenas) would leave megabytes
        // behind in steps, for a long while, without any leak.
        setenv("MALLOC_MMAP_THRESHOLD_", "131072", 1);
        // Output 1 plays its source's audio.
        root.write("/etc/quillon-dec1-settings.json",
                   R"({"ColorSpace":"YUV","NDIAudio":"NDIAudioEn","TallyMode":"VideoMode"})");
        replace("/etc/quillon-source1-name", cam1->name());
        replace("/etc/quillon-source2-name", cam2->name());
        for (const char* failover :
             {"/etc/quillon-source1-name-decfailover", "/etc/quillon-source2-name-decfailover"})
            replace(failover, "None");
        start();
        loop = std::make_unique<LoopWatch>(*app, root.path("/etc/quillon-dec1-status.json"),
                                           root.path("/etc/quillon-dec2-status.json"));
        for (int i = 0; i < 2; ++i)
            outputs[i].watch =
                std::make_unique<PushWatch>(root.path("/dev/mem"), dual_program::kDecoderBlocks[i],
                                            "output " + std::to_string(i + 1));
        expect(0, kStart1, cam1->name());
        expect(1, kFormat2, cam2->name());

        ui.root().write("/etc/quillon-passwd", webui_test::cheap_hash(kPassword));
        ui.answer_network("127.0.0.1", "soak.local");
        ui.answer("systemctl", "active\n");
        ui.start();
    }

    // What the programs printed, kept in the root's var/log (QUILLON_KEEP_ROOT
    // keeps the root).
    void TearDown() override {
        if (app) root.write("/var/log/vandor-decode-app.log", app->output());
        for (Source* s : {cam1.get(), cam2.get(), cam3.get()})
            if (s != nullptr) root.write("/var/log/" + s->name() + ".log", s->process().output());
        root.write("/var/log/quillon-web-ui.log", ui.log());
    }

    std::unique_ptr<Source> start_cam2() {
        return std::make_unique<Source>(root, "SOAK (Cam 2)", size_of(kFormat2), kFormat2.rate);
    }

    std::string source_list() const {
        std::string list = "{";
        for (const Source* s : {cam1.get(), cam2.get(), cam3.get()})
            list += "\"" + s->name() + "\":\"" + s->url() + "\",";
        return list + "\"None\":\"None\"}";
    }

    // Replaced whole, as the web UI writes it: the decoder never reads half a file.
    void replace(const std::string& file, const std::string& content) {
        root.write(file + ".soak-new", content);
        fs::rename(root.path(file + ".soak-new"), root.path(file));
    }

    void expect(int output, const Format& format, const std::string& name) {
        const bool sampling_422 = name == cam3->name();
        outputs[output].watch->expect_clip(clip_keys(format.width, format.height, sampling_422));
        outputs[output].format = format;
        outputs[output].name = name;
    }

    // Follows both decoders' pushes for a while, or until done returns true.
    bool follow(std::chrono::milliseconds duration, const std::function<bool()>& done = {}) {
        for (auto until = Clock::now() + duration; Clock::now() < until;) {
            for (auto& o : outputs) o.watch->look();
            if (done && done()) return true;
            std::this_thread::sleep_for(kLookEvery);
        }
        return false;
    }

    // Both outputs play their sources again and the program has nothing left
    // to do: pictures pushed in order for longer than its loop takes to follow
    // a change (about three seconds a pass), counted from now and from the
    // last line it printed of following one, and a whole pass of its loop
    // begun after both outputs' pictures began.
    void settle(const std::string& after) {
        const auto start_runs = [&] {
            for (auto& o : outputs) o.watch->forget_run();
        };
        const auto faults = [&] { return outputs[0].watch->faults() + outputs[1].watch->faults(); };
        start_runs();
        loop->start_over();
        uint64_t faults_seen = faults();
        bool runs_began = false;  // before the last look
        const bool settled = follow(kSettleWait, [&] {
            if (!loop->look()) start_runs();
            const bool began = faults() == faults_seen && outputs[0].watch->clean_run() > 0 &&
                               outputs[1].watch->clean_run() > 0;
            if (!began || !runs_began) loop->start_over();
            runs_began = began;
            faults_seen = faults();
            if (!loop->whole_pass()) return false;
            for (const auto& o : outputs)
                if (o.watch->clean_run() < static_cast<uint64_t>(kSettledRun * o.format.fps))
                    return false;
            return true;
        });
        ASSERT_TRUE(settled) << "outputs did not play steadily again after " << after
                             << "; in order: " << outputs[0].watch->clean_run() << " and "
                             << outputs[1].watch->clean_run()
                             << (loop->whole_pass() ? "" : ", the loop not through a quiet pass")
                             << "\n"
                             << app->output().substr(
                                    app->output().size() > 4000 ? app->output().size() - 4000 : 0);
    }

    // Sources steady for a while, their name files and the source list
    // rewritten under the decoder with the same text: every picture sent is
    // pushed, and at about the source's rate.
    void steady_window(const std::string& label) {
        for (auto& o : outputs) o.watch->start_window();
        const auto start = Clock::now();
        for (auto until = start + kSteadyWindow; Clock::now() < until;) {
            follow(2s);
            replace("/etc/quillon-source1-name", outputs[0].name);
            replace("/etc/quillon-source2-name", outputs[1].name);
            replace("/etc/quillon_ndi_src.json", source_list());
        }
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        std::string line = label + ":";
        for (int i = 0; i < 2; ++i) {
            const auto& o = outputs[i];
            const auto& w = o.watch->window();
            const double expected = o.format.fps * seconds;
            line += " output " + std::to_string(i + 1) + " " + std::to_string(w.pushes) + "/" +
                    std::to_string(static_cast<long>(expected)) + " pushed";
            EXPECT_EQ(w.lost, 0u) << label << ": output " << i + 1 << " lost frames of " << o.name;
            EXPECT_EQ(w.foreign, 0u)
                << label << ": output " << i + 1 << " pushed pictures not sent by " << o.name;
            EXPECT_EQ(w.restarts, 0u) << label << ": output " << i + 1 << " restarted";
            EXPECT_GE(static_cast<double>(w.pushes), 0.8 * expected)
                << label << ": output " << i + 1 << " pushed too few frames";
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
    }

    // The files that grow with every frame and page view, emptied so that a
    // long run does not fill the disk (their writers append).
    void trim_logs() {
        for (const char* dir : {"/var/alsa", "/var/standin"}) {
            std::error_code ec;
            for (const auto& entry : fs::directory_iterator(root.path(dir), ec)) {
                const auto ext = entry.path().extension();
                if (ext == ".raw" || ext == ".log" || ext == ".calls")
                    fs::resize_file(entry, 0, ec);
            }
        }
    }

    // One change of what the decoder plays; cycles through every kind.
    std::string disturb(int cycle) {
        Output& two = outputs[1];
        Source& source2 = two.name == cam2->name() ? *cam2 : *cam3;
        switch (cycle % kChangeKinds) {
            case 0: {
                const Format& next = kFormats1[(cycle / kChangeKinds) % std::size(kFormats1)];
                cam1->change_format(size_of(next) + " " + next.rate,
                                    "pictures " + size_of(next) + " ");
                expect(0, next, cam1->name());
                return "output 1's source now sends " + size_of(next) + " at " + next.rate;
            }
            case 1: {
                source2.process().signal(SIGHUP);
                EXPECT_TRUE(source2.process().wait_for("withdrawn", 10s));
                follow(3s);
                const size_t mark = source2.process().output().size();
                source2.process().signal(SIGUSR2);
                EXPECT_TRUE(source2.process().wait_for("ready ", 10s, mark));
                return "output 2's source withdrew for 3 s and came back";
            }
            case 2: {
                if (two.name == cam2->name()) {
                    cam2->process().signal(SIGTERM);
                    EXPECT_TRUE(cam2->process().wait_exit(10s));
                    cam2 = start_cam2();
                    return "output 2's source ended and started again";
                }
                cam3->process().signal(SIGTERM);
                EXPECT_TRUE(cam3->process().wait_exit(10s));
                cam3 =
                    std::make_unique<Source>(root, "SOAK (Cam 3)", size_of(kFormat2), kFormat2.rate,
                                             std::vector<std::string>{"--fourcc", "SHQ2"});
                return "output 2's source ended and started again";
            }
            default: {
                const std::string other = two.name == cam2->name() ? cam3->name() : cam2->name();
                replace("/etc/quillon-source2-name", other);
                expect(1, kFormat2, other);
                return "output 2 switched to " + other;
            }
        }
    }

    void run_cycle(int cycle) {
        const std::string change = disturb(cycle);
        settle(change);
        steady_window("cycle " + std::to_string(cycle + 1) + " (" + change + ")");
        trim_logs();
        const size_t decoder = testing_support::status_kib(app->pid(), "RssAnon").value_or(0);
        const size_t webui = testing_support::status_kib(ui.process().pid(), "RssAnon").value_or(0);
        std::printf("  RssAnon: decoder %zu KiB, web UI %zu KiB\n", decoder, webui);
        if (cycle >= kChangeKinds) {
            decoder_anon.push_back(decoder);
            webui_anon.push_back(webui);
        }
    }

    void start_browsers() {
        browsers = std::make_unique<WebHammer>(ui.port(), kPassword, kBrowsers);
    }

    // Every page view must have been answered.
    void stop_browsers() {
        page_views += browsers->page_views();
        EXPECT_EQ(browsers->failures(), 0u)
            << "page views failed, the first: " << browsers->first_failure();
        browsers.reset();
    }

    // Back to what played after the warm-up.
    void restore() {
        if (!(outputs[0].format == kStart1)) {
            cam1->change_format(size_of(kStart1) + " " + kStart1.rate,
                                "pictures " + size_of(kStart1) + " ");
            expect(0, kStart1, cam1->name());
        }
        if (outputs[1].name != cam2->name()) {
            replace("/etc/quillon-source2-name", cam2->name());
            expect(1, kFormat2, cam2->name());
        }
    }

    void report(const char* program, const Usage& start, const Usage& end,
                const std::vector<size_t>& anon_by_cycle) {
        const std::optional<double> growth = trend_growth_kib(anon_by_cycle);
        std::printf(
            "%-8s VmRSS %7zu -> %7zu KiB  RssAnon %7zu -> %7zu KiB  descriptors %3zu -> %3zu\n",
            program, start.rss_kib, end.rss_kib, start.anon_kib, end.anon_kib, start.descriptors,
            end.descriptors);
        if (growth) {
            std::printf("%-8s RssAnon trend over %zu cycles: %+.0f KiB\n", program,
                        anon_by_cycle.size(), *growth);
            EXPECT_LE(*growth, kAnonGrowthKib) << program << " memory grew";
        } else {
            std::printf("%-8s RssAnon: %zu cycles, too few to judge a trend (%zu needed)\n",
                        program, anon_by_cycle.size(), kTrendSamples);
        }
        EXPECT_EQ(end.descriptors, start.descriptors) << program << " descriptors changed";
    }

    testing_support::PlayCard card{root, "qlndecodeplay"};
    webui_test::WebUi ui{root};
    std::unique_ptr<Source> cam1, cam2, cam3;
    Output outputs[2];
    std::unique_ptr<LoopWatch> loop;
    std::unique_ptr<WebHammer> browsers;
    uint64_t page_views = 0;
    // RssAnon after each cycle that followed the warm-up.
    std::vector<size_t> decoder_anon, webui_anon;
};

TEST_F(Soak, DecoderAndWebUiStayFlat) {
    start_browsers();
    settle("start");
    steady_window("start");
    // The warm-up: one change of each kind, so that every path has run and
    // the allocators hold what they keep for it.
    int cycle = 0;
    for (; cycle < kChangeKinds && !HasFatalFailure(); ++cycle) run_cycle(cycle);
    stop_browsers();
    const Usage decoder_start = usage_of(app->pid());
    const Usage webui_start = usage_of(ui.process().pid());
    decoder_anon.push_back(decoder_start.anon_kib);
    webui_anon.push_back(webui_start.anon_kib);
    start_browsers();

    const auto soak_end = Clock::now() + std::chrono::seconds(soak_seconds());
    while (Clock::now() < soak_end && !HasFatalFailure()) run_cycle(cycle++);
    stop_browsers();

    restore();
    settle("restoring the start");
    steady_window("end");
    const Usage decoder_end = usage_of(app->pid());
    const Usage webui_end = usage_of(ui.process().pid());
    std::printf("soak: %d cycles (%d after the warm-up), %llu page views\n", cycle,
                std::max(0, cycle - kChangeKinds), static_cast<unsigned long long>(page_views));
    decoder_anon.push_back(decoder_end.anon_kib);
    webui_anon.push_back(webui_end.anon_kib);
    report("decoder", decoder_start, decoder_end, decoder_anon);
    report("web UI", webui_start, webui_end, webui_anon);
}

}  // namespace
}  // namespace soak
