/*
 * Checks how the finder reduces a source URL to its address and how it merges the sources found on
 * the network into the stored list. Each merge case passes through one helper that builds the
 * library's source array, runs a fresh finder on it and returns the changed list. Expected lists
 * are compared in order, because position is part of the result.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "NDIFInder.h"
#include "ndi/ndi_lib.h"

namespace {

TEST(ParsedUrl, TakesHostAndPortOutOfAUrl) {
    NDIFinder finder;
    // The text is cut after the first scheme separator and before the first slash and question
    // mark pair. A plain path therefore stays, and the fifth case keeps its second separator.
    const std::pair<std::string, std::string> cases[] = {
        {"ndi://10.0.0.5:5961/?a=b", "10.0.0.5:5961"},
        {"10.0.0.5:5961", "10.0.0.5:5961"},
        {"ndi://10.0.0.5:5961", "10.0.0.5:5961"},
        {"ndi://10.0.0.5:5961/path", "10.0.0.5:5961/path"},
        {"a://b://c/?d/?e", "b://c"},
        {"", ""},
    };
    for (const auto& [url, parsed] : cases) EXPECT_EQ(finder.getParsedURL(url), parsed) << url;
}

struct NetworkSource {
    const char* name;
    const char* url;
};

// Takes the stored list by value, so merging in place changes only this copy. The source array
// borrows the name and URL pointers from network, which outlives the merge call.
NdiSrcList merged(NdiSrcList stored, const std::vector<NetworkSource>& network) {
    std::vector<NDIlib_source_t> sources;
    for (const auto& s : network) {
        NDIlib_source_t source{};
        source.p_ndi_name = s.name;
        source.p_url_address = s.url;
        sources.push_back(source);
    }
    NDIFinder finder;
    finder.merge_sources(stored, sources.data(), static_cast<uint32_t>(sources.size()));
    return stored;
}

TEST(SourceMerge, FirstRunKeepsTheLibraryOrder) {
    EXPECT_EQ(merged({}, {{"B", "ndi://10.0.0.2:1/?x"}, {"A", "10.0.0.1:1"}}),
              (NdiSrcList{{"B", "10.0.0.2:1"}, {"A", "10.0.0.1:1"}}));
}

// A is found with the same address and stays second, OLD is kept although the network no longer
// reports it, and NEW is appended.
TEST(SourceMerge, VanishedSourcesStayAndKnownOnesKeepTheirPlace) {
    EXPECT_EQ(merged({{"OLD", "10.0.0.9:1"}, {"A", "10.0.0.1:1"}},
                     {{"A", "10.0.0.1:1"}, {"NEW", "10.0.0.3:1"}}),
              (NdiSrcList{{"OLD", "10.0.0.9:1"}, {"A", "10.0.0.1:1"}, {"NEW", "10.0.0.3:1"}}));
}

TEST(SourceMerge, ChangedAddressMovesToTheEnd) {
    EXPECT_EQ(merged({{"A", "10.0.0.1:1"}, {"B", "10.0.0.2:1"}}, {{"A", "10.0.0.7:1"}}),
              (NdiSrcList{{"B", "10.0.0.2:1"}, {"A", "10.0.0.7:1"}}));
}

TEST(SourceMerge, OfSeveralEntriesWithTheNameTheLastDecides) {
    // The matching entry stands first: the later one with the old address is
    // removed and decides that the source is absent, so it is appended again.
    EXPECT_EQ(merged({{"A", "10.0.0.1:1"}, {"A", "10.0.0.2:1"}}, {{"A", "10.0.0.1:1"}}),
              (NdiSrcList{{"A", "10.0.0.1:1"}, {"A", "10.0.0.1:1"}}));
    // With the order reversed, the old address is removed first and the last entry matches, so
    // nothing is appended.
    EXPECT_EQ(merged({{"A", "10.0.0.2:1"}, {"A", "10.0.0.1:1"}}, {{"A", "10.0.0.1:1"}}),
              (NdiSrcList{{"A", "10.0.0.1:1"}}));
}

TEST(SourceMerge, MissingNameOrAddressIsEmptyText) {
    EXPECT_EQ(merged({}, {{nullptr, "10.0.0.1:1"}, {"A", nullptr}}),
              (NdiSrcList{{"", "10.0.0.1:1"}, {"A", ""}}));
}

}  // namespace
