/*
 * Runs the finder's list writer, reader and reset on files under a temporary root and compares the
 * results with exact text or entries. A list goes out in two formats: one wrapped with a count,
 * which the finder reads back, and a bare JSON object for the web UI. Both end with a None entry,
 * which the count includes and the reader leaves out. The later tests feed the reader damaged and
 * cut files to pin down how much of the list survives.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "NDIFInder.h"
#include "testing/temp_root.h"

namespace {

constexpr const char* kFinderList = "/etc/NDIFinderSrcList.json";
constexpr const char* kWebUIList = "/etc/quillon_ndi_src.json";

class SourceListFiles : public ::testing::Test {
  protected:
    // Declared before the finder, so it is constructed first and destroyed last. The finder gets
    // plain /etc paths, and the tests reach the same files through this root.
    testing_support::TempRoot root;
    NDIFinder finder;

    NdiSrcList read_back(const std::string& file = kFinderList) {
        // Starts with an entry that no test file holds, so a read that left old contents in the
        // list would fail the comparison.
        NdiSrcList list{{"stale", "entry"}};
        finder.NDIFinderFileListRead(list, file);
        return list;
    }
    void write_both(const NdiSrcList& list) {
        finder.NDIFinderFileListWrite(list, kFinderList);
        finder.NDIFinderFileListWriteWebUI(list, kWebUIList);
    }
};

TEST_F(SourceListFiles, WritesBothFormatsExactly) {
    write_both({});
    // An empty list still gets the closing entry, so the count is 1; the two sources below give 3.
    EXPECT_EQ(root.read(kFinderList), R"({"count":1,"list":{"None":"None"}})");
    EXPECT_EQ(root.read(kWebUIList), R"({"None":"None"})");

    write_both({{"CAM A (Studio)", "10.0.0.5:5961"}, {"DESK (Out)", "10.0.0.6:5962"}});
    // The names end in a parenthesis right before a quote, which would close a plain raw string,
    // hence the j delimiter.
    EXPECT_EQ(root.read(kFinderList), R"j({"count":3,"list":{"CAM A (Studio)":"10.0.0.5:5961",)j"
                                      R"j("DESK (Out)":"10.0.0.6:5962","None":"None"}})j");
    EXPECT_EQ(root.read(kWebUIList),
              R"j({"CAM A (Studio)":"10.0.0.5:5961","DESK (Out)":"10.0.0.6:5962","None":"None"})j");
}

TEST_F(SourceListFiles, ResetEmptiesBothLists) {
    write_both({{"CAM", "10.0.0.5:5961"}});
    // Only the finder's own path is passed, yet the web UI file has to be emptied as well.
    finder.NDIFinderFileListReset(kFinderList);
    EXPECT_EQ(root.read(kFinderList), R"({"count":1,"list":{"None":"None"}})");
    EXPECT_EQ(root.read(kWebUIList), R"({"None":"None"})");
}

TEST_F(SourceListFiles, ReplacesFilesWholeWithoutLeftovers) {
    write_both({{"CAM", "10.0.0.5:5961"}});
    write_both({});
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(root.path("/etc")))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted first; a leftover temporary
    // file would show up as a third name.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"NDIFinderSrcList.json", "quillon_ndi_src.json"}));
}

TEST_F(SourceListFiles, UnwritableListIsLeftAsItWas) {
    // A folder in the way of the temporary file's rename.
    std::filesystem::create_directories(root.path(kFinderList));
    finder.NDIFinderFileListWrite({{"CAM", "10.0.0.5:5961"}}, kFinderList);
    EXPECT_TRUE(std::filesystem::is_directory(root.path(kFinderList)));
}

// Names and addresses come from any device on the network.
const std::vector<std::string> kHostileTexts = {
    R"(quote " inside)",
    R"(back\slash\)",
    "line\nbreak\ttab\x01\x1f",
    R"(x","None":"None","evil":"10.6.6.6)",
    R"(close"}} {"count":99,"list":{")",
    R"(\",\"")",
    "caf\xc3\xa9 \xe2\x9c\x93",
    "",
};

TEST_F(SourceListFiles, HostileNamesAndAddressesRoundTrip) {
    NdiSrcList list;
    // Pairs each text with its mirror, so all of them serve once as name and once as address:
    // entry 0 has the first text as name and the empty last one as address, entry 7 the reverse.
    for (size_t i = 0; i < kHostileTexts.size(); ++i)
        list.push_back({kHostileTexts[i], kHostileTexts[kHostileTexts.size() - 1 - i]});
    write_both(list);

    EXPECT_EQ(read_back(), list);

    // Another program's JSON reader sees exactly these members, in order.
    const auto web = nlohmann::ordered_json::parse(root.read(kWebUIList));
    // Eight entries plus None make nine members; a name that broke out of its quotes would change
    // this number or the order checked below.
    ASSERT_EQ(web.size(), list.size() + 1);
    auto member = web.items().begin();
    for (const auto& entry : list) {
        EXPECT_EQ(member.key(), entry.key);
        EXPECT_EQ(member.value(), entry.value);
        ++member;
    }
    EXPECT_EQ(member.key(), "None");
    const auto own = nlohmann::json::parse(root.read(kFinderList));
    EXPECT_EQ(own["count"], list.size() + 1);
}

TEST_F(SourceListFiles, BytesThatAreNotUtf8AreWrittenAsReplacementCharacters) {
    write_both({{"bad\xff\xc3", "10.0.0.5:5961"}});
    // Neither byte forms a valid sequence, so each becomes its own replacement character. The file
    // holds it as a six-character ASCII escape, while reading back gives its three UTF-8 bytes.
    EXPECT_EQ(root.read(kWebUIList), R"({"bad\ufffd\ufffd":"10.0.0.5:5961","None":"None"})");
    EXPECT_EQ(read_back(), (NdiSrcList{{"bad\xef\xbf\xbd\xef\xbf\xbd", "10.0.0.5:5961"}}));
}

TEST_F(SourceListFiles, MissingFileReadsAsEmptyList) {
    // Capturing has to start before the read, since the message is part of what is checked; it
    // shows the path as passed, without the temporary root.
    testing::internal::CaptureStdout();
    NdiSrcList list{{"stale", "entry"}};
    EXPECT_FALSE(finder.NDIFinderFileListRead(list, kFinderList));
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[ NDIFinder ] /etc/NDIFinderSrcList.json NOT FOUND\n");
}

struct DamagedList {
    const char* name;
    const char* text;
    NdiSrcList expected;
};

// The base fixture already derives from Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class DamagedListFiles : public SourceListFiles,
                         public ::testing::WithParamInterface<DamagedList> {};

TEST_P(DamagedListFiles, ReadEndsCleanly) {
    root.write(kFinderList, GetParam().text);
    EXPECT_EQ(read_back(), GetParam().expected);
}

const NdiSrcList kAB{{"A", "1"}, {"B", "2"}};

// The count limits the read to count minus one entries: 2 yields only A, while 9 stops at None or
// at the end of the list. An entry counts only once its separator is in order, so a missing comma
// after A loses A too, but a missing colon in B keeps A.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedListFiles,
    ::testing::Values(
        DamagedList{"Intact", R"({"count":3,"list":{"A":"1","B":"2","None":"None"}})", kAB},
        DamagedList{"CountAboveEntries", R"({"count":9,"list":{"A":"1","B":"2","None":"None"}})",
                    kAB},
        DamagedList{"CountAboveEntriesNoSentinel", R"({"count":9,"list":{"A":"1","B":"2"}})", kAB},
        DamagedList{"CountBelowEntries",
                    R"({"count":2,"list":{"A":"1","B":"2","None":"None"}})",
                    {{"A", "1"}}},
        DamagedList{"HugeCount", R"({"count":2147483647,"list":{"A":"1","B":"2"}})", kAB},
        DamagedList{"CountTooLargeForInt", R"({"count":99999999999,"list":{"A":"1"}})", {}},
        DamagedList{"NegativeCount", R"({"count":-5,"list":{"A":"1"}})", {}},
        DamagedList{"NoCount", R"({"list":{"A":"1","None":"None"}})", {}},
        DamagedList{"CountNotANumber", R"({"count":x3,"list":{"A":"1"}})", {}},
        DamagedList{"NoList", R"({"count":3})", {}},
        DamagedList{
            "MissingSeparator", R"({"count":4,"list":{"A":"1" "B":"2","None":"None"}})", {}},
        DamagedList{
            "MissingColon", R"({"count":4,"list":{"A":"1","B""2","None":"None"}})", {{"A", "1"}}},
        DamagedList{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SourceListFiles, TruncatedFilesGiveAPrefixOfTheList) {
    // The escaped quote and backslash make some cuts fall inside an escape, and the empty address
    // puts two quotes side by side.
    const NdiSrcList list{{"CAM \"A\"", "10.0.0.5:5961"}, {"B\\", "10.0.0.6:1"}, {"C", ""}};
    finder.NDIFinderFileListWrite(list, kFinderList);
    const std::string whole = root.read(kFinderList);
    for (size_t cut = 0; cut < whole.size(); ++cut) {
        root.write(kFinderList, whole.substr(0, cut));
        const NdiSrcList got = read_back();
        // Has to stop the test on failure, because the three-iterator std::equal below would run
        // past the end of list if got were longer.
        ASSERT_LE(got.size(), list.size()) << "cut at " << cut;
        EXPECT_TRUE(std::equal(got.begin(), got.end(), list.begin())) << "cut at " << cut;
    }
}

}  // namespace
