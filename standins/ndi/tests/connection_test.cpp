// Connections: receivers stay pointed at their source, present or not, and
// connect by themselves; re-pointing; targets that can never be reached.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include "test_support.h"
#include "testing/temp_root.h"

namespace ndi_tests {
namespace {

using testing_support::TempRoot;

// Shared by the sources of this file, so that a test spells out only the options it is about. The
// tests start source processes with these options, point receivers at them by name or by URL, and
// then watch the connection count: eventually() for a change that must come, never() for one that
// must stay away.
const std::vector<std::string> kQuiet = {"--video", "640x360", "--tally-interval", "0"};

// The extra options go last, after the shared ones. With "HOST (A)" and an audio level this gives
// eight arguments: the name option and its value, the four of kQuiet, then the two extra ones.
std::vector<std::string> source_args(const std::string& name, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"--name", name};
    args.insert(args.end(), kQuiet.begin(), kQuiet.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

TEST(Connection, CountFollowsTheSourceAppearingLeavingAndComingBack) {
    TempRoot root;
    const auto by_name = make_receiver("HOST (Late)", nullptr);
    // Nobody has announced the name yet. The receiver must exist all the same and stay without a
    // connection for the whole half second.
    EXPECT_TRUE(never([&] { return connected(by_name); }, 500ms));

    // Declared outside the block, since the source object ends with the block while its address is
    // still needed afterwards.
    std::string url;
    {
        TestSource source(source_args("HOST (Late)"));
        url = source.url();
        EXPECT_TRUE(eventually([&] { return connected(by_name); }, kConnectWait));

        // Waiting for the source's own report first means the count is judged only after the
        // source has left. Its process keeps running, so this is a withdrawal and not an exit.
        source.signal_and_wait(SIGHUP, "withdrawn");
        EXPECT_TRUE(eventually([&] { return !connected(by_name); }, kConnectWait));

        source.signal(SIGUSR2);
        EXPECT_EQ(source.wait_ready(), url) << "a source comes back at its address";
        EXPECT_TRUE(eventually([&] { return connected(by_name); }, kConnectWait));

        source.process().signal(SIGTERM);
        const auto status = source.process().wait_exit(kLongWait);
        // Without an exit in time there is no status, and the next line would read an empty
        // optional.
        ASSERT_TRUE(status);
        // WEXITSTATUS means something only after a normal exit, so WIFEXITED comes first. A source
        // simply killed by SIGTERM would fail here: it has to handle the signal and return 0.
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
        EXPECT_TRUE(eventually([&] { return !connected(by_name); }, kConnectWait));
    }

    // A new process of the same name takes the same address, so receivers
    // pointed by URL find it again too.
    const auto by_url = make_receiver("HOST (Late)", url.c_str());
    // The address is known, but the process behind it has ended.
    EXPECT_TRUE(never([&] { return connected(by_url); }, 300ms));
    TestSource again(source_args("HOST (Late)"));
    EXPECT_EQ(again.url(), url);
    // by_name is still the receiver from the top of the test. It has outlived the first process
    // and must find the second without being pointed again.
    EXPECT_TRUE(eventually([&] { return connected(by_name) && connected(by_url); }, kConnectWait));
}

// Gives the first sample of the first channel in the next audio frame. Without a frame in 20
// seconds it gives -1, a level no source here sends, so the comparison fails instead of reading an
// empty optional.
float first_channel_level(const Receiver& rx) {
    const auto audio = capture_audio(rx, 20s);
    return audio ? audio->interleaved.at(0) : -1.0f;
}

// The level tells which source a frame came from. 0.125 and 0.75 are exact in binary (1/8 and
// 3/4), so the floats can be compared without a tolerance.
TEST(Connection, RepointingSwitchesSourcesAndDropsFramesOfTheOldOne) {
    TempRoot root;
    TestSource a(source_args("HOST (A)", {"--audio-levels", "0.125"}));
    TestSource b(source_args("HOST (B)", {"--audio-levels", "0.75"}));
    const auto rx = make_receiver("HOST (A)", nullptr);
    EXPECT_EQ(first_channel_level(rx), 0.125f);

    NDIlib_source_t to_b{"HOST (B)", {nullptr}};
    NDIlib_recv_connect(rx.get(), &to_b);
    // Just one frame is taken after re-pointing, so a single leftover at 0.125 is enough to fail
    // this.
    EXPECT_EQ(first_channel_level(rx), 0.75f) << "a frame of the old source came after re-pointing";

    // The URL address decides where both are given.
    const std::string url_of_a = a.url();
    // The name says B and the address says A, so a level of 0.125 shows that the address won. The
    // struct holds only a pointer, which is why the text is kept in url_of_a.
    NDIlib_source_t b_name_a_url{"HOST (B)", {url_of_a.c_str()}};
    NDIlib_recv_connect(rx.get(), &b_name_a_url);
    EXPECT_EQ(first_channel_level(rx), 0.125f);

    // A null source takes the target away. Source A is still running, so the count can fall only
    // because of this call.
    NDIlib_recv_connect(rx.get(), nullptr);
    EXPECT_TRUE(eventually([&] { return !connected(rx); }, kConnectWait));
}

// A receiver waiting in an unchanging registry reads it again when re-pointed.
TEST(Connection, AWaitingReceiverRepointedAtAPresentSourceConnects) {
    TempRoot root;
    TestSource present(source_args("HOST (Here)"));
    const auto rx = make_receiver("HOST (Absent)", nullptr);
    // The long wait lets the receiver settle into waiting. The source it is pointed at next was up
    // before it was made, so no later arrival can wake it.
    EXPECT_TRUE(never([&] { return connected(rx); }, 1500ms));

    NDIlib_source_t here{"HOST (Here)", {nullptr}};
    NDIlib_recv_connect(rx.get(), &here);
    EXPECT_TRUE(eventually([&] { return connected(rx); }, kConnectWait));
}

TEST(Connection, TargetsOutsideLoopbackOrWithoutAddressNeverConnect) {
    TempRoot root;
    TestSource source(source_args("HOST (Live)"));
    // Takes what follows the first colon: "host:5000" would give "5000". With the real port, the
    // cases that change the host differ from the working address in the host alone.
    const std::string port = source.url().substr(source.url().find(':') + 1);
    struct Case {
        const char* name;
        // Optional, because no URL (a null pointer) and an empty URL are separate cases.
        std::optional<std::string> url;
        bool connects;
    };
    const std::vector<Case> cases = {
        {"HOST (Live)", std::nullopt, true},
        {"HOST (Live)", "", true},  // an empty URL is no URL: found by name
        {"OTHER (Name)", source.url(), true},
        {"HOST (Live)", "None", false},
        {"HOST (Live)", "10.0.0.5:" + port, false},
        {"HOST (Live)", "localhost:" + port, false},
        {"HOST (Live)", "127.0.0.1", false},
        {"HOST (Live)", "127.0.0.1:0", false},
        {"None", std::nullopt, false},
        {"", std::nullopt, false},
        {nullptr, std::nullopt, false},
    };
    // receivers[i] belongs to cases[i]; both loops below rely on the two lists having the same
    // order.
    std::vector<Receiver> receivers;
    for (const Case& c : cases)
        receivers.push_back(make_receiver(c.name, c.url ? c.url->c_str() : nullptr));
    // The reachable cases are checked first. Once they are connected the source is known to be up,
    // so the silence of the others means something.
    for (size_t i = 0; i < cases.size(); ++i) {
        if (!cases[i].connects) continue;
        ASSERT_NE(receivers[i], nullptr);
        EXPECT_TRUE(eventually([&] { return connected(receivers[i]); }, kConnectWait))
            << "case " << i;
    }
    // Looks at the eight unreachable cases together, so they share one wait of 1.5 seconds instead
    // of taking 12 seconds one after another.
    const auto any_unreachable_connected = [&] {
        for (size_t i = 0; i < cases.size(); ++i)
            if (!cases[i].connects && connected(receivers[i])) return true;
        return false;
    };
    EXPECT_TRUE(never(any_unreachable_connected, 1500ms));
}

TEST(Connection, NetworksOfTwoRootsNeverMeet) {
    TempRoot other;
    TempRoot mine;  // the root of this process from here on
    // The source process is given the other root through its environment, while the receivers
    // below are made in this process and use its own root.
    TestSource source(source_args("HOST (Elsewhere)"), {{"QUILLON_ROOT", other.dir()}});
    // The address is the source's real one, so this shows that a correct address is not enough
    // across two roots.
    const auto by_url = make_receiver("HOST (Elsewhere)", source.url().c_str());
    const auto by_name = make_receiver("HOST (Elsewhere)", nullptr);
    EXPECT_TRUE(never([&] { return connected(by_url) || connected(by_name); }, 1500ms));
}

TEST(Connection, ASecondSourceOfTheSameNameIsRefused) {
    TempRoot root;
    TestSource first(source_args("HOST (Twice)"));
    // Started as a bare child process, because this one is expected to end by itself and not to
    // become a running source.
    testing_support::ChildProcess second(
        {test_source_program(), "--name", "HOST (Twice)", "--video", "640x360"});
    const auto status = second.wait_exit(kLongWait);
    ASSERT_TRUE(status);
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1);
    // Status 1 alone could come from another failure; the message ties it to the name being taken.
    EXPECT_NE(second.output().find("already announced"), std::string::npos) << second.output();
}

}  // namespace
}  // namespace ndi_tests
