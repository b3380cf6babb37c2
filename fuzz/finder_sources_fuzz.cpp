// The finder's merge of the sources the network shows into its stored list,
// and the two list files written from the result.
//
// Input: the stored list file (finder format), a "%%" line, then one network
// source per line: the name, a tab and the address the library gives (a URL
// or a bare address); a line without a tab gives a source without an address,
// a line "-" one without a name either.

#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "NDIFInder.h"
#include "fuzz_input.h"
#include "ndi/ndi_lib.h"

namespace {

constexpr const char* kWebUiList = "/etc/finder-web-ui-list.json";

// The address of a URL as documented: after "://" up to "/?" (the whole text
// without a scheme).
std::string address_of(const std::string& url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string::npos) return url;
    return url.substr(scheme + 3, url.find("/?", scheme + 3) - (scheme + 3));
}

struct NetworkSource {
    std::string name, url;
    bool has_name = true, has_url = true;
};

// The library hands texts over as C strings: they end at a zero byte.
std::string c_string(std::string_view text) { return std::string(text.substr(0, text.find('\0'))); }

std::vector<NetworkSource> network_sources(const std::string& text) {
    std::vector<NetworkSource> sources;
    if (text.empty()) return sources;
    for (const std::string_view line : fuzz::split(text, '\n')) {
        if (line == "-") {
            sources.push_back({"", "", false, false});
            continue;
        }
        const size_t tab = line.find('\t');
        sources.push_back({c_string(line.substr(0, tab)),
                           tab == line.npos ? "" : c_string(line.substr(tab + 1)), true,
                           tab != line.npos});
    }
    return sources;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NDIFinder finder;
    const auto parts = fuzz::parts(data, size, 2);
    fuzz::root().write(finder.NDIFinderSrcListFileName, parts[0]);
    NdiSrcList stored;
    finder.NDIFinderFileListRead(stored, finder.NDIFinderSrcListFileName);
    const std::vector<NetworkSource> network = network_sources(parts[1]);
    std::vector<NDIlib_source_t> records;
    for (const NetworkSource& s : network) {
        NDIlib_source_t r{};
        r.p_ndi_name = s.has_name ? s.name.c_str() : nullptr;
        r.p_url_address = s.has_url ? s.url.c_str() : nullptr;
        records.push_back(r);
    }
    NdiSrcList merged = stored;
    finder.merge_sources(merged, records.data(), static_cast<uint32_t>(records.size()));

    // No stored name leaves the list; each name the network shows stands with
    // the address the network gave it last, and only with that one.
    std::map<std::string, std::string> latest;
    for (const NetworkSource& s : network) latest[s.name] = address_of(s.url);
    std::set<std::string> names;
    for (const NdiSrcListstr& source : merged) {
        names.insert(source.key);
        if (latest.contains(source.key)) FUZZ_CHECK(source.value == latest[source.key]);
    }
    for (const NdiSrcListstr& source : stored) FUZZ_CHECK(names.contains(source.key));
    for (const auto& [name, address] : latest) FUZZ_CHECK(names.contains(name));
    // Sources the network does not show keep their place and address.
    NdiSrcList kept_stored, kept_merged;
    for (const NdiSrcListstr& s : stored)
        if (!latest.contains(s.key)) kept_stored.push_back(s);
    for (const NdiSrcListstr& s : merged)
        if (!latest.contains(s.key)) kept_merged.push_back(s);
    FUZZ_CHECK(kept_stored == kept_merged);

    // The web UI's list is JSON any reader takes, with every name and "None".
    FUZZ_CHECK(finder.NDIFinderFileListWriteWebUI(merged, kWebUiList));
    const nlohmann::json web = nlohmann::json::parse(fuzz::root().read(kWebUiList), nullptr, false);
    FUZZ_CHECK(web.is_object() && web.contains("None"));
    for (const std::string& name : names) FUZZ_CHECK(web.contains(fuzz::valid_utf8(name)));
    return 0;
}
