// The source-management thread against the NDI stand-in: test sources in
// other processes, the library's call log, the ping stand-in's call log.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "NdiReceiver.h"
#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/scoped_env.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::ChildProcess;
using testing_support::eventually;

// The pause between two source-management passes, which the test can close
// to keep the thread between two passes while it changes what the next one
// sees. Open, it is the engine's own second.
class PassGate {
  public:
    void pause() {
        std::unique_lock lock(mutex_);
        ++pauses_;
        changed_.notify_all();
        if (held_) {
            // Until the next release, even if the test holds again at once.
            const int release = releases_;
            changed_.wait(lock, [&] { return releases_ != release; });
            return;
        }
        lock.unlock();
        std::this_thread::sleep_for(1s);
    }
    // True once the thread stands in the next pause, where it then stays.
    bool hold() {
        std::unique_lock lock(mutex_);
        held_ = true;
        const int seen = pauses_;
        return changed_.wait_for(lock, 60s, [&] { return pauses_ > seen; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        held_ = false;
        ++releases_;
        changed_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    int pauses_ = 0;
    int releases_ = 0;
};

class SourceManagement : public ::testing::Test {
  protected:
    void SetUp() override {
        // The finder's list: the addresses only serve the presence check here,
        // since with no local address receivers find sources by name.
        root.write("/etc/quillon_ndi_src.json",
                   R"x({"SRC (M)":"10.1.1.1:5961","SRC (S)":"10.2.2.2:5961",)x"
                   R"x("SRC (N)":"10.3.3.3:5961","None":"None"})x");
        engine = std::make_unique<NdiReceiver>();
        engine->m_bSubNetAvailable = false;
    }

    void TearDown() override {
        passes.release();
        if (engine) engine->stop_decode();
    }

    std::unique_ptr<ChildProcess> source(const std::string& name,
                                         const std::vector<std::string>& extra = {}) {
        std::vector<std::string> argv{
            testing_support::built_program("standins/ndi/test-source/ndi-test-source"),
            "--name",
            name,
            "--video",
            "1280x720",
            "--rate",
            "30000/1000",
            "--no-audio"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        auto p = std::make_unique<ChildProcess>(argv);
        EXPECT_TRUE(p->wait_for("ready ", 120s)) << p->output();
        return p;
    }

    std::vector<json> ndi_calls(const std::string& call) {
        std::vector<json> out;
        std::ifstream in(root.path("/tmp/ndi-calls.log"));
        for (std::string line; std::getline(in, line);) {
            auto j = json::parse(line);
            if (j["call"] == call) out.push_back(j);
        }
        return out;
    }

    // Lines the ping stand-in was called with for one host.
    int pings_of(const std::string& host) {
        std::ifstream in(root.path("/var/standin/ping.calls"));
        int n = 0;
        for (std::string line; std::getline(in, line);)
            if (json::parse(line).back() == host) ++n;
        return n;
    }

    std::string text(const std::string& member) {
        std::lock_guard lock(engine->m_mtxStatus);
        return member;
    }

    std::string status() {
        std::lock_guard lock(engine->m_mtxStatus);
        return engine->Contstat.str();
    }

    testing_support::TempRoot root;
    testing_support::ScopedEnv path{"PATH",
                                    std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")};
    testing_support::ScopedEnv ndi_log{"NDI_STANDIN_LOG", root.path("/tmp/ndi-calls.log")};
    PassGate passes;
    std::unique_ptr<NdiReceiver> engine;
};

TEST_F(SourceManagement, CreatesBothReceiversWithTheConfiguredTransport) {
    root.write("/etc/quillon-ndinet-rx-settings.json", R"({"Rxpm":"UDP"})");
    root.write("/etc/quillon-source1-name", "SRC (M)");
    root.write("/etc/quillon-source1-name-decfailover", "SRC (S)");
    auto main_source = source("SRC (M)");

    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return engine->m_bSrcConnected.load(); }, 20s));
    EXPECT_FALSE(engine->m_bRunningSecSource);
    EXPECT_TRUE(engine->m_bSecSourcePresent);
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), engine->m_pMainNDI_recv.load());
    EXPECT_EQ(text(engine->m_sMainSrcIp), "10.1.1.1:5961");
    EXPECT_EQ(text(engine->m_sSecSrcIp), "10.2.2.2:5961");

    const auto created = ndi_calls("recv_create_v4");
    ASSERT_EQ(created.size(), 2u);
    const std::string config =
        R"({"ndi":{"tcp":{"send":{"enable":false},"recv":{"enable":false}},)"
        R"("multicast":{"send":{"ttl":1,"enable":false,"netmask":"255.255.0.0",)"
        R"("netprefix":"239.255.0.0"},"recv":{"enable":false, "subnets":""}},)"
        R"("unicast":{"send":{"enable":false},"recv":{"enable":true}}}})";
    const char* names[] = {"SRC (M)", "SRC (S)"};
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(created[i]["source"]["name"], names[i]);
        EXPECT_TRUE(created[i]["source"]["url"].is_null());
        EXPECT_EQ(created[i]["color_format"], 300);
        EXPECT_EQ(created[i]["bandwidth"], 2147483647);
        EXPECT_EQ(created[i]["allow_video_fields"], true);
        EXPECT_TRUE(created[i]["recv_name"].is_null());
        EXPECT_EQ(created[i]["config"], config);
    }
    EXPECT_EQ(pings_of("10.1.1.1"), 1);
    EXPECT_EQ(pings_of("10.2.2.2"), 1);
}

TEST_F(SourceManagement, FollowsChangedNameFilesWithinAPass) {
    root.write("/etc/quillon-source1-name", "SRC (M)");
    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return ndi_calls("recv_create_v4").size() == 2; }, 10s));

    // No failover file: the first pass reads the failover name as "None",
    // which never names a failover source.
    ASSERT_TRUE(eventually([&] { return !ndi_calls("recv_connect").empty(); }, 5s));
    auto connects = ndi_calls("recv_connect");
    EXPECT_EQ(connects[0]["source"]["name"], "None");
    EXPECT_FALSE(engine->m_bSecSourcePresent);

    root.write("/etc/quillon-source1-name", "SRC (N)");
    ASSERT_TRUE(eventually([&] { return ndi_calls("recv_connect").size() == 2; }, 3s));
    connects = ndi_calls("recv_connect");
    EXPECT_EQ(connects[1]["source"]["name"], "SRC (N)");
    EXPECT_EQ(connects[1]["recv"], ndi_calls("recv_create_v4")[0]["recv"]);
    EXPECT_EQ(text(engine->m_sMainSrcName), "SRC (N)");
    EXPECT_EQ(text(engine->m_sMainSrcIp), "10.3.3.3:5961");
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), engine->m_pMainNDI_recv.load());

    // A name file that ends in a line break reads as empty: the source is "None".
    root.write("/etc/quillon-source1-name", "SRC (N)\n");
    ASSERT_TRUE(eventually([&] { return ndi_calls("recv_connect").size() == 3; }, 3s));
    EXPECT_EQ(ndi_calls("recv_connect")[2]["source"]["name"], "None");
    EXPECT_EQ(text(engine->m_sMainSrcIp), "None");
}

TEST_F(SourceManagement, NoneAsFailoverNeverTakesOver) {
    root.write("/etc/quillon-source1-name", "SRC (M)");
    root.write("/etc/quillon-source1-name-decfailover", "None");
    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return ndi_calls("recv_create_v4").size() == 2; }, 10s));
    std::this_thread::sleep_for(3s);
    EXPECT_FALSE(engine->m_bSecSourcePresent);
    EXPECT_FALSE(engine->m_bRunningSecSource);
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), engine->m_pMainNDI_recv.load());
}

// The switch back counts passes on the failover source in which the main
// source answers its presence check and is connected: on the 29th such pass,
// not the 28th nor the 30th, and a pass where it does not answer starts the
// count again. The main source stays connected throughout but sends nothing,
// so only its presence check decides what is counted. The host's answer
// changes only while the thread waits between two passes.
TEST_F(SourceManagement, SwitchesBackToMainOnThe29thCountedSecond) {
    root.write("/etc/quillon-source1-name", "SRC (M)");
    root.write("/etc/quillon-source1-name-decfailover", "SRC (S)");
    auto main_source = source("SRC (M)", {"--start-paused"});
    auto failover = source("SRC (S)");
    engine->source_pass_pause = [this] { passes.pause(); };
    engine->start_decode();
    ASSERT_TRUE(main_source->wait_for("connections 1", 20s)) << main_source->output();

    // The main host stops answering (after the start made it a checked
    // source): the video thread fails over, and each pass clears the count.
    ASSERT_TRUE(eventually([&] { return pings_of("10.1.1.1") >= 1; }, 10s));
    const std::string no_answer = "/var/standin/ping.rc.10.1.1.1";
    root.write(no_answer, "1");
    ASSERT_TRUE(eventually([&] { return engine->m_bRunningSecSource.load(); }, 20s));
    const int pings_on_failover = pings_of("10.1.1.1");
    ASSERT_TRUE(eventually([&] { return pings_of("10.1.1.1") > pings_on_failover; }, 5s));

    // A few counted passes, then one where the host does not answer.
    ASSERT_TRUE(passes.hold());
    std::remove(root.path(no_answer).c_str());
    const int pings_answered = pings_of("10.1.1.1");
    passes.release();
    ASSERT_TRUE(eventually([&] { return pings_of("10.1.1.1") >= pings_answered + 5; }, 60s));
    ASSERT_TRUE(passes.hold());
    root.write(no_answer, "1");
    passes.release();
    ASSERT_TRUE(passes.hold());
    ASSERT_TRUE(engine->m_bRunningSecSource);

    // From here every pass is counted.
    std::remove(root.path(no_answer).c_str());
    const int pings_before = pings_of("10.1.1.1");
    passes.release();
    ASSERT_TRUE(eventually([&] { return !engine->m_bRunningSecSource; }, 120s));
    EXPECT_EQ(pings_of("10.1.1.1") - pings_before, 29);
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), engine->m_pMainNDI_recv.load());
}

TEST_F(SourceManagement, FailsOverWhenTheMainSourceDisappears) {
    root.write("/etc/quillon-source1-name", "SRC (M)");
    root.write("/etc/quillon-source1-name-decfailover", "SRC (S)");
    auto main_source = source("SRC (M)");
    auto failover = source("SRC (S)");
    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return engine->m_bSrcConnected.load(); }, 20s));
    EXPECT_FALSE(engine->m_bRunningSecSource);

    // The main source leaves the network: its receiver loses its connection.
    main_source->signal(SIGHUP);
    ASSERT_TRUE(main_source->wait_for("withdrawn", 10s));
    ASSERT_TRUE(eventually([&] { return engine->m_bRunningSecSource.load(); }, 10s));
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), engine->m_pSecNDI_recv.load());
    ASSERT_TRUE(eventually([&] { return engine->m_bSrcConnected.load(); }, 10s));
}

TEST_F(SourceManagement, StopEndsThreadsAndDestroysReceivers) {
    root.write("/etc/quillon-source1-name", "SRC (M)");
    root.write("/etc/quillon-source1-name-decfailover", "SRC (S)");
    auto main_source = source("SRC (M)");
    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return engine->m_bSrcConnected.load(); }, 20s));

    engine->stop_decode();
    EXPECT_FALSE(engine->m_bSrcConnected);
    EXPECT_FALSE(engine->runVideo_thread.joinable());
    EXPECT_EQ(engine->m_pMainNDI_recv.load(), nullptr);
    EXPECT_EQ(engine->m_pSecNDI_recv.load(), nullptr);
    EXPECT_EQ(engine->m_pRunningNDI_recv.load(), nullptr);
    EXPECT_EQ(status(), "NDI SOURCE STATUS: Disconnect All NDI-RX");
    EXPECT_EQ(ndi_calls("recv_destroy").size(), 2u);

    // Decoding can start again after a stop.
    engine->start_decode();
    ASSERT_TRUE(eventually([&] { return engine->m_bSrcConnected.load(); }, 20s));
}

TEST(SourceManagementIdle, StopWithoutStartOnlyClearsTheFlag) {
    testing_support::TempRoot root;
    NdiReceiver engine;
    engine.stop_decode();
    EXPECT_FALSE(engine.decode_source_management_running);
    EXPECT_TRUE(engine.m_rate);
    EXPECT_EQ(engine.decode_video_format, 0u);
    EXPECT_EQ(engine.decode_video_format_last, 0u);
    EXPECT_EQ(engine.m_eSplashScreenMode, cap_mode_unknown);
    EXPECT_FALSE(engine.m_bSrcConnected);
}

}  // namespace
