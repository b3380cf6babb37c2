#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "NdiReceiver.h"
#include "testing/scoped_env.h"
#include "testing/temp_root.h"

namespace {

// Members are destroyed in reverse order, so the engine goes first, while the root and the changed
// PATH still exist.
class SourceFiles : public ::testing::Test {
  protected:
    testing_support::ScopedEnv path{"PATH",
                                    std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")};
    testing_support::TempRoot root;
    NdiReceiver engine;
};

// There are two kinds of failure. A file that is missing or too large leaves the caller's string
// alone, while one that is read but holds no usable name empties it. The name is what follows the
// last line break, so "Cam A\n" ends in an empty line and fails.
TEST_F(SourceFiles, NameFileGivesItsLastLine) {
    using namespace std::string_literals;
    // Exactly at the limit, which counts the whole file and not just the last line: "first\n" in
    // front makes 1030 bytes and is refused.
    const std::string longest(1024, 'n');
    // The s suffix keeps the bytes from the zero onward; as a plain literal, "Cam\0A" would be cut
    // to "Cam" and pass as a good name.
    const struct {
        std::optional<std::string> content;  // nullopt: no file
        bool ok;
        std::string data;
    } cases[] = {
        {"Cam A", true, "Cam A"},
        {"Cam A\n", false, ""},
        {"", false, ""},
        {"first\nsecond", true, "second"},
        {std::nullopt, false, "unchanged"},
        // Bounded: a name file holds at most 1024 bytes; a larger one is not
        // read, like one that cannot be opened.
        {longest, true, longest},
        {longest + "n", false, "unchanged"},
        {"first\n" + longest, false, "unchanged"},
        // A zero byte or a line break of its own makes the name unusable.
        {"Cam\0A"s, false, ""},
        {"Cam A\0"s, false, ""},
        {"Cam\rA", false, ""},
        {"Cam A\r", false, ""},
        {"Cam\vA", false, ""},
        {"first\r\nCam A", true, "Cam A"},
    };
    // Rounds share one file, so the case without a file has to remove what the round before left.
    for (const auto& c : cases) {
        if (c.content)
            root.write("/etc/name", *c.content);
        else
            std::remove(root.path("/etc/name").c_str());
        std::string data = "unchanged";
        EXPECT_EQ(engine.get_source_data("/etc/name", data), c.ok)
            << (c.content ? c.content->substr(0, 40) : "none");
        EXPECT_EQ(data, c.data);
    }
}

TEST_F(SourceFiles, HugeNameFileIsNoNameAndReportedOnce) {
    // A 100 MB file (sparse, so the test stays cheap) read at every pass.
    const std::string file = root.path("/etc/name");
    root.write("/etc/name", "Cam A");
    // Growing the file keeps "Cam A" at its start and fills the rest with zero bytes.
    std::filesystem::resize_file(file, 100u << 20);
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 3; ++pass) {
        std::string data = "stale";
        EXPECT_FALSE(engine.get_source_data("/etc/name", data));
        EXPECT_EQ(data, "stale");
    }
    // Usable again, then unusable again: reported anew.
    root.write("/etc/name", "Cam A");
    // The good read in between is what allows a new report; the two bad reads after it again print
    // a single line.
    std::string data;
    EXPECT_TRUE(engine.get_source_data("/etc/name", data));
    root.write("/etc/name", "Cam\rA");
    EXPECT_FALSE(engine.get_source_data("/etc/name", data));
    EXPECT_FALSE(engine.get_source_data("/etc/name", data));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              file + " not read: it holds more than 1024 bytes.\n" +
                  "/etc/name holds no usable source name (a zero byte or line break in the "
                  "name).\n");
}

// "CAM" is part of two keys and must match neither. "None" succeeds because the list has it as a
// key, so only the returned bool tells it apart from a failed lookup.
TEST_F(SourceFiles, NameResolvesOnlyAsAWholeKeyOfTheFinderList) {
    root.write("/etc/quillon_ndi_src.json",
               R"x({"HOST (STUDIO CAM)":"10.0.0.5:5961","HOST (CAM)":"10.0.0.6:5961",)x"
               R"x("Q \"quoted\" \\ name":"10.0.0.7:5961","None":"None"})x");
    const struct {
        const char* name;
        bool ok;
        const char* address;
    } cases[] = {
        {"HOST (CAM)", true, "10.0.0.6:5961"},
        {"HOST (STUDIO CAM)", true, "10.0.0.5:5961"},
        {"CAM", false, "None"},
        {"Q \"quoted\" \\ name", true, "10.0.0.7:5961"},
        {"None", true, "None"},
        {"10.0.0.5:5961", false, "None"},
        {"", false, "None"},
    };
    for (const auto& c : cases) {
        std::string address = "stale";
        EXPECT_EQ(engine.GetSourceURLAddress(c.name, address), c.ok) << c.name;
        EXPECT_EQ(address, c.address) << c.name;
    }
}

TEST_F(SourceFiles, MissingOrMalformedListResolvesNothing) {
    const char* lists[] = {
        nullptr,
        "",
        "{\"HOST (CAM)\":\"10.0.0.6:5961\"}\n",  // ends in a line break: reads as empty
        "{\"HOST (CAM)\":\"10.0.0.6:5961\"",
        "{\"HOST (CAM)\":\"10.0.0.6:5961",
        "{\"HOST (CAM)\"",
        "{\f\"HOST (CAM)\":\"10.0.0.6:5961\"}",  // a form feed is no JSON blank
        "not json HOST (CAM)",
        "{\"HOST (CAM)\":10}",
    };
    // The list is never removed between rounds, so the null entry has to stay first, while the
    // root is still empty.
    for (const char* list : lists) {
        if (list != nullptr) root.write("/etc/quillon_ndi_src.json", list);
        std::string address;
        EXPECT_FALSE(engine.GetSourceURLAddress("HOST (CAM)", address)) << (list ? list : "none");
        EXPECT_EQ(address, "None");
    }
}

TEST_F(SourceFiles, PresenceCheckRunsPingWithItsArgumentVector) {
    EXPECT_TRUE(engine.CheckSourcePresence("10.0.0.5:5961"));
    root.write("/var/standin/ping.rc.10.0.0.9", "1");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine.CheckSourcePresence("10.0.0.9:5961"));
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Check source presence of 10.0.0.9 is failed.\n");
    // The port is cut off, and each option is an argument of its own: one packet, and one second
    // to wait.
    EXPECT_EQ(root.read("/var/standin/ping.calls"),
              "[\"-c1\",\"-w1\",\"10.0.0.5\"]\n[\"-c1\",\"-w1\",\"10.0.0.9\"]\n");
}

// A host part that is empty or begins with a dash is refused before ping starts, since ping would
// take "-f" as an option. The absent call log proves that it never ran.
TEST_F(SourceFiles, PresenceCheckRefusesWhatIsNotAHost) {
    for (const char* address : {"", "None", ":5961", "-f:5961", "--help:1"})
        EXPECT_FALSE(engine.CheckSourcePresence(address)) << address;
    EXPECT_FALSE(root.exists("/var/standin/ping.calls"));
}

// A ping that cannot be started counts as a source that is not there.
TEST_F(SourceFiles, PresenceCheckFailsWhenPingCannotRun) {
    const testing_support::ScopedEnv no_commands("PATH", "/nonexistent");
    EXPECT_FALSE(engine.CheckSourcePresence("10.0.0.5:5961"));
}

}  // namespace
