#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "NdiReceiver.h"
#include "testing/temp_root.h"

namespace {

class SourceFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("PATH", (std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")).c_str(), 1);
    }

    testing_support::TempRoot root;
    NdiReceiver engine;
};

TEST_F(SourceFiles, NameFileGivesItsLastLine) {
    const struct {
        const char* content;  // nullptr: no file
        bool ok;
        const char* data;
    } cases[] = {
        {"Cam A", true, "Cam A"},          {"Cam A\n", false, ""},        {"", false, ""},
        {"first\nsecond", true, "second"}, {nullptr, false, "unchanged"},
    };
    for (const auto& c : cases) {
        if (c.content != nullptr)
            root.write("/etc/name", c.content);
        else
            std::remove(root.path("/etc/name").c_str());
        std::string data = "unchanged";
        EXPECT_EQ(engine.get_source_data("/etc/name", data), c.ok)
            << (c.content ? c.content : "none");
        EXPECT_EQ(data, c.data);
    }
}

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
        "not json HOST (CAM)",
        "{\"HOST (CAM)\":10}",
    };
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
    EXPECT_EQ(root.read("/var/standin/ping.calls"),
              "[\"-c1\",\"-w1\",\"10.0.0.5\"]\n[\"-c1\",\"-w1\",\"10.0.0.9\"]\n");
}

TEST_F(SourceFiles, PresenceCheckRefusesWhatIsNotAHost) {
    for (const char* address : {"", "None", ":5961", "-f:5961", "--help:1"})
        EXPECT_FALSE(engine.CheckSourcePresence(address)) << address;
    EXPECT_FALSE(root.exists("/var/standin/ping.calls"));
}

TEST_F(SourceFiles, PresenceCheckFailsWhenPingCannotRun) {
    setenv("PATH", "/nonexistent", 1);
    EXPECT_FALSE(engine.CheckSourcePresence("10.0.0.5:5961"));
}

}  // namespace
