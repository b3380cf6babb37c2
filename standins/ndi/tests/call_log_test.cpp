// The call log: one JSON line per call with the arguments as received.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "test_support.h"
#include "testing/temp_root.h"

namespace ndi_tests {
namespace {

using nlohmann::json;
using testing_support::TempRoot;

// Points the log at a file in a fresh temporary root for each test and reads it back as parsed
// JSON.
class CallLog : public testing::Test {
  protected:
    CallLog() : path_(root_.path("/tmp/ndi-calls.jsonl")) {
        // The variable is set before the test body makes its first library call; the 1 replaces a
        // value already in the environment.
        setenv("NDI_STANDIN_LOG", path_.c_str(), 1);
    }
    // The environment belongs to the whole process, so the setting must not leak into later tests.
    ~CallLog() override { unsetenv("NDI_STANDIN_LOG"); }

    // Every line, parsed, without the process id (checked on the way).
    std::vector<json> lines() const {
        std::vector<json> out;
        std::ifstream in(path_);
        for (std::string line; std::getline(in, line);) {
            json parsed = json::parse(line);  // throws, failing the test, on a broken line
            // The process id differs on each run; once checked it is removed, so that whole lines
            // can be compared for equality.
            EXPECT_EQ(parsed.at("pid").get<int>(), static_cast<int>(getpid()));
            parsed.erase("pid");
            out.push_back(std::move(parsed));
        }
        return out;
    }

    // Must stay above path_, whose initialiser uses it.
    TempRoot root_;
    std::string path_;
};

TEST_F(CallLog, RecordsEachCallWithTheArgumentsItWasGiven) {
    // Has a quote, a backslash, a tab, a newline, a control byte and a two-byte UTF-8 letter.
    // Written unescaped, the newline alone would split the record into two lines.
    const std::string tricky = "CAM \"1\" \\ tab\t line\nend \x01 caf\xc3\xa9";
    // Expected back as a string, character for character. The blank after "discovery": would be
    // lost if the log parsed the text and wrote it out again.
    const std::string config =
        R"({"ndi":{"tcp":{"send":{"enable":false},"recv":{"enable":true}},"networks":{"discovery": "10.0.0.9"}}})";

    EXPECT_TRUE(NDIlib_initialize());
    NDIlib_recv_create_v3_t create{};
    create.source_to_connect_to = {tricky.c_str(), {nullptr}};
    create.color_format = NDIlib_recv_color_format_compressed;
    create.bandwidth = NDIlib_recv_bandwidth_max;
    create.allow_video_fields = true;
    NDIlib_recv_instance_t rx = NDIlib_recv_create_v4(&create, config.c_str());
    ASSERT_NE(rx, nullptr);
    const NDIlib_source_t to{"HOST (Other)", {"127.0.0.1:5961"}};
    NDIlib_recv_connect(rx, &to);
    // A null source is a call of its own kind and must be logged as null, not left out.
    NDIlib_recv_connect(rx, nullptr);
    NDIlib_recv_destroy(rx);

    create.source_to_connect_to = {"NAMED (Rx)", {"None"}};
    create.p_ndi_recv_name = "receiver 2";
    NDIlib_recv_destroy(NDIlib_recv_create_v4(&create, nullptr));

    const NDIlib_find_create_t find{true, "Public,studio", "10.1.1.1,10.1.1.2"};
    NDIlib_find_destroy(NDIlib_find_create_v3(&find, R"({"ndi":{}})"));
    // Null settings give one null "settings" field in place of the three separate ones.
    NDIlib_find_destroy(NDIlib_find_create_v3(nullptr, nullptr));
    NDIlib_destroy();

    const auto got = lines();
    // Stops the test here on a wrong count, since the lines below index into the list.
    ASSERT_EQ(got.size(), 12u);
    // Handle numbers are read from the create lines, 1 and 5 for receivers, 7 and 9 for finders,
    // because their values are not fixed. The comparison then proves that later calls on a handle
    // carry the same number.
    const int r1 = got[1].at("recv").get<int>();
    const int r2 = got[5].at("recv").get<int>();
    const int f1 = got[7].at("find").get<int>();
    const int f2 = got[9].at("find").get<int>();
    // Enum arguments are logged as plain numbers: 300 is the compressed colour format and
    // 2147483647 the maximum bandwidth set above.
    const std::vector<json> expected = {
        {{"call", "initialize"}},
        {{"call", "recv_create_v4"},
         {"recv", r1},
         {"source", {{"name", tricky}, {"url", nullptr}}},
         {"color_format", 300},
         {"bandwidth", 2147483647},
         {"allow_video_fields", true},
         {"recv_name", nullptr},
         {"config", config}},
        {{"call", "recv_connect"},
         {"recv", r1},
         {"source", {{"name", "HOST (Other)"}, {"url", "127.0.0.1:5961"}}}},
        {{"call", "recv_connect"}, {"recv", r1}, {"source", nullptr}},
        {{"call", "recv_destroy"}, {"recv", r1}},
        {{"call", "recv_create_v4"},
         {"recv", r2},
         {"source", {{"name", "NAMED (Rx)"}, {"url", "None"}}},
         {"color_format", 300},
         {"bandwidth", 2147483647},
         {"allow_video_fields", true},
         {"recv_name", "receiver 2"},
         {"config", nullptr}},
        {{"call", "recv_destroy"}, {"recv", r2}},
        {{"call", "find_create_v3"},
         {"find", f1},
         {"show_local_sources", true},
         {"groups", "Public,studio"},
         {"extra_ips", "10.1.1.1,10.1.1.2"},
         {"config", R"({"ndi":{}})"}},
        {{"call", "find_destroy"}, {"find", f1}},
        {{"call", "find_create_v3"}, {"find", f2}, {"settings", nullptr}, {"config", nullptr}},
        {{"call", "find_destroy"}, {"find", f2}},
        {{"call", "destroy"}},
    };
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(got[i], expected[i]) << "line " << i;
    // Separate creations must get separate numbers, even though the first handle was destroyed
    // before the second was made.
    EXPECT_NE(r1, r2);
    EXPECT_NE(f1, f2);
}

// The bytes ff and fe never occur in UTF-8, and the config is a two-byte sequence cut short after
// its first byte. Both must still end up in lines that parse.
TEST_F(CallLog, BytesThatAreNotUtf8StillGiveJsonLines) {
    NDIlib_recv_create_v3_t create{};
    create.source_to_connect_to = {"BAD \xff\xfe NAME", {nullptr}};
    NDIlib_recv_destroy(NDIlib_recv_create_v4(&create, "\xc3"));
    const auto got = lines();
    ASSERT_EQ(got.size(), 2u);
    // Each bad byte becomes one replacement character, U+FFFD, whose UTF-8 form is ef bf bd.
    EXPECT_EQ(got[0]["source"]["name"], "BAD \xef\xbf\xbd\xef\xbf\xbd NAME");
}

TEST_F(CallLog, LinesOfManyThreadsNeverInterleave) {
    // A long config makes each create line over 20000 bytes, so a line written in several pieces
    // would very likely be cut by another thread.
    const std::string long_config(20000, 'x');
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                NDIlib_recv_create_v3_t create{};
                create.source_to_connect_to = {"HOST (Busy)", {nullptr}};
                NDIlib_recv_destroy(NDIlib_recv_create_v4(&create, long_config.c_str()));
            }
        });
    for (auto& t : threads) t.join();
    const auto got = lines();
    // Eight threads, 25 rounds and two calls a round make 400 lines. A mixed line would already
    // have failed to parse in lines().
    ASSERT_EQ(got.size(), 8u * 25u * 2u);
    for (const auto& line : got) {
        if (line["call"] == "recv_create_v4") {
            EXPECT_EQ(line["config"], long_config);
        }
    }
}

// A plain TEST, because the CallLog fixture would set the variable.
TEST(CallLogOff, NothingIsWrittenWithoutTheVariable) {
    TempRoot root;
    // It may have been set outside the test program.
    unsetenv("NDI_STANDIN_LOG");
    NDIlib_initialize();
    NDIlib_destroy();
    EXPECT_TRUE(std::filesystem::is_empty(root.path("/tmp")));
}

}  // namespace
}  // namespace ndi_tests
