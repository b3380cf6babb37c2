// The finder's files: its own source list, the group file, the extra-address
// file and the discovery settings, and the configuration built from them.
//
// Input: four files cut by "%%" lines: the finder's own list, the group file,
// the extra-address file and the discovery settings.

#include <climits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>

#include "NDIFInder.h"
#include "fuzz_input.h"

namespace {

constexpr const char* kWrittenAgain = "/etc/finder-list-written-again.json";

// A one-line file gives its last line only.
void check_one_line(NDIFinder& finder, const std::string& file, const std::string& content) {
    std::string line;
    if (!finder.get_source_data(file, line)) return;
    FUZZ_CHECK(!line.empty() && line.find('\n') == std::string::npos);
    FUZZ_CHECK(content.ends_with(line));
}

// The finder's list as a standard parser reads a file in the compact form a
// standard writer gives ({"count":N,"list":{...}}, names unique): the entries
// up to the "None" one, at most N - 1 of them. nullopt for any other text.
std::optional<NdiSrcList> standard_finder_list(const std::string& text) {
    if (!text.starts_with(R"({"count":)") || text.find('\0') != text.npos) return std::nullopt;
    bool unique = true;
    std::set<std::string> names;
    const auto count_names = [&](int depth, nlohmann::json::parse_event_t event,
                                 nlohmann::ordered_json& parsed) {
        if (event == nlohmann::json::parse_event_t::key && depth == 2)
            unique = names.insert(parsed.get<std::string>()).second && unique;
        return true;
    };
    const auto j = nlohmann::ordered_json::parse(text, count_names, false);
    if (j.is_discarded() || !unique || j.dump() != text || j.size() != 2 || !j.contains("list") ||
        !j["count"].is_number_integer() || !j["list"].is_object())
        return std::nullopt;
    const int64_t count = j["count"].get<int64_t>();
    NdiSrcList list;
    for (const auto& [name, address] : j["list"].items()) {
        if (!address.is_string()) return std::nullopt;
        if (count > INT_MAX || static_cast<int64_t>(list.size()) >= count - 1) continue;
        if (name == "None" && address == "None") break;
        list.push_back({name, address.get<std::string>()});
    }
    return list;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NDIFinder finder;
    const auto files =
        fuzz::write_files(data, size,
                          {finder.NDIFinderSrcListFileName, finder.NDIFinderGroupListFileName,
                           finder.NDIFinderOffSnSrcListFileName, finder.NDIFinderDissSrvrFileName});

    // The list read back after writing holds the same sources (names and
    // addresses made valid UTF-8 by the writer), and never more than counted.
    NdiSrcList list;
    finder.NDIFinderFileListRead(list, finder.NDIFinderSrcListFileName);
    if (const auto standard = standard_finder_list(files[0])) FUZZ_CHECK(list == *standard);
    FUZZ_CHECK(static_cast<int>(list.size()) <=
               std::max(0, finder.NDIFinderGetFileListCount(files[0])));
    FUZZ_CHECK(finder.NDIFinderFileListWrite(list, kWrittenAgain));
    NdiSrcList again;
    FUZZ_CHECK(finder.NDIFinderFileListRead(again, kWrittenAgain));
    NdiSrcList valid;
    for (const NdiSrcListstr& source : list)
        valid.push_back({fuzz::valid_utf8(source.key), fuzz::valid_utf8(source.value)});
    FUZZ_CHECK(again == valid);
    // What the finder writes is JSON any reader takes.
    FUZZ_CHECK(
        !nlohmann::json::parse(fuzz::root().read(kWrittenAgain), nullptr, false).is_discarded());

    check_one_line(finder, finder.NDIFinderGroupListFileName, files[1]);
    check_one_line(finder, finder.NDIFinderOffSnSrcListFileName, files[2]);

    // The discovery address reaches the library as one JSON string.
    std::string config;
    finder.get_ndi_config(config);
    const nlohmann::json j = nlohmann::json::parse(config, nullptr, false);
    FUZZ_CHECK(!j.is_discarded() && j.size() == 1 && j["ndi"].is_object());
    std::string address;
    if (finder.get_disssrvr(address))
        FUZZ_CHECK(j["ndi"]["networks"]["discovery"] == fuzz::valid_utf8(address));
    else
        FUZZ_CHECK(j["ndi"].empty());
    return 0;
}
