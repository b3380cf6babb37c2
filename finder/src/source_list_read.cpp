#include <charconv>
#include <climits>
#include <iostream>
#include <string>
#include <string_view>

#include "NDIFInder.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace {

// One "name":"address" member starting at pos (just inside the name's quote).
struct ListEntry {
    NdiSrcListstr source;
    size_t next;  // just inside the next name's quote, or npos after the last
};

// Reads one member; false when the text there is not a whole member followed
// by a separator or the end of the list (a damaged or truncated file).
bool read_entry(std::string_view text, size_t pos, ListEntry& entry) {
    const json_text::StringToken key = json_text::read_string(text, pos);
    if (!key.closed || text.substr(key.end, 2) != ":\"") return false;
    const json_text::StringToken value = json_text::read_string(text, key.end + 2);
    if (!value.closed) return false;
    entry.source = {key.value, value.value};
    if (text.substr(value.end, 2) == ",\"") {
        entry.next = value.end + 2;
    } else if (text.substr(value.end, 1) == "}") {
        entry.next = std::string_view::npos;
    } else {
        return false;
    }
    return true;
}

}  // namespace

int NDIFinder::NDIFinderGetFileListCount(const std::string& file) {
    static constexpr std::string_view kCountKey = R"("count":)";
    const size_t at = file.find(kCountKey);
    long long stored = 0;
    bool readable = false;
    if (at != std::string::npos) {
        const size_t start = at + kCountKey.size();
        const size_t end = std::min(file.find(',', start), file.size());
        const auto [rest, ec] = std::from_chars(file.data() + start, file.data() + end, stored);
        readable = ec == std::errc() && stored <= INT_MAX;
    }
    if (!readable) {
        std::cout << "[ NDIFinder ] Couldn't get the source count form the source file"
                  << std::endl;
        return -1;
    }
    const int count = stored < 0 ? -1 : static_cast<int>(stored - 1);
    std::cout << "[ NDIFinder ] Source File source count " << count << std::endl;
    return count;
}

bool NDIFinder::NDIFinderFileListRead(NdiSrcList& List, const std::string& file) {
    List.clear();
    std::string text;
    if (small_file::read(platform::root_path(file), small_file::kSourceListLimit, text) !=
        small_file::outcome::read) {
        std::cout << "[ NDIFinder ] " << file << " NOT FOUND" << std::endl;
        return false;
    }
    std::cout << "[ NDIFinder ] " << file << " FOUND" << std::endl;

    const int count = NDIFinderGetFileListCount(text);
    static constexpr std::string_view kListKey = R"("list":{")";
    const size_t at = text.find(kListKey);
    if (at == std::string::npos) {
        std::cout << "[ NDIFinder ] List count" << count << std::endl;
        return false;
    }
    // The count bounds the read; the file's own end or damage ends it sooner.
    size_t pos = at + kListKey.size();
    ListEntry entry;
    while (static_cast<int>(List.size()) < count && pos != std::string::npos) {
        if (!read_entry(text, pos, entry) || entry.source == NdiSrcListstr{"None", "None"}) {
            std::cout << "[ NDIFinder ] Source list ends after " << List.size() << " of " << count
                      << " sources" << std::endl;
            break;
        }
        List.push_back(entry.source);
        pos = entry.next;
    }
    return true;
}
