#include <algorithm>
#include <cstdio>
#include <new>
#include <string>

#include "NdiReceiver.h"
#include "json_settings.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace {

constexpr const char* kDiscoverySettingsFile = "/etc/quillon-ndinet-find-settings.json";

// One transport member per receive mode; receiving is on only for its own mode.
struct TransportMember {
    const char* mode;
    const char* head;  // text up to the receive switch
    const char* tail;  // text after it
};

constexpr TransportMember kTransportMembers[] = {
    {"Multi-TCP", R"("tcp":{"send":{"enable":false},"recv":{"enable":)", "}}"},
    {"Multicast",
     R"("multicast":{"send":{"ttl":1,"enable":false,"netmask":"255.255.0.0","netprefix":"239.255.0.0"},"recv":{"enable":)",
     R"(, "subnets":""}})"},
    {"UDP", R"("unicast":{"send":{"enable":false},"recv":{"enable":)", "}}"},
};

void append_member(std::string& text, const std::string& member) {
    if (text.back() != '{') text += ',';
    text += member;
}

// The receive settings read by position: one word of "key:value" pairs; only
// the separators count.
constexpr std::size_t kPositionalValueLength = 49;

// The same transport members with the multicast one written the way the
// positional layout's readers expect it.
constexpr TransportMember kPositionalTransportMembers[] = {
    {"Multicast",
     R"("multicast":{"send":{"enable":false,"netprefix":"239.255.0.0","netmask":"255.255.0.0","ttl":1},"recv":{"enable":)",
     R"(,"subnets":""}})"},
    kTransportMembers[2],
    kTransportMembers[0],
};

// The next `c` after the previous find, or from the start when that failed.
size_t find_after(const std::string& word, char c, size_t previous) {
    return word.find(c, previous == std::string::npos ? 0 : previous + 1);
}

// From just after `colon` (the start without one) up to `comma`, or to the end
// when there is no comma or it lies before that start; cut to 49 characters.
std::string positional_value(const std::string& word, size_t colon, size_t comma) {
    const size_t start = colon == std::string::npos ? 0 : colon + 1;
    const size_t end = comma == std::string::npos || comma < start ? word.size() : comma;
    return word.substr(start, std::min(end - start, kPositionalValueLength));
}

std::string first_word(const std::string& path) {
    return small_file::read_first_word(platform::root_path(path), small_file::kSettingsLimit);
}

std::string positional_config(std::string word) {
    for (const char unwanted : {'"', '}', '{'}) std::erase(word, unwanted);
    std::puts(word.c_str());
    const size_t c1 = find_after(word, ':', std::string::npos);
    const size_t c2 = find_after(word, ':', c1);
    const size_t c3 = find_after(word, ':', c2);
    const size_t p1 = find_after(word, ',', std::string::npos);
    const size_t p2 = find_after(word, ',', p1);
    const std::string discovery_switch = positional_value(word, c1, p1);
    const std::string discovery_server = positional_value(word, c2, p2);
    const std::string mode = positional_value(word, c3, std::string::npos);

    std::string text = R"({"ndi":{)";
    for (const TransportMember& m : kPositionalTransportMembers)
        append_member(text, std::string(m.head) + (mode == m.mode ? "true" : "false") + m.tail);
    if (discovery_switch == "ndidisservon") {
        // The address is outside text: escaped so it stays one JSON string.
        append_member(
            text, R"("networks":{"discovery": ")" + json_text::escape(discovery_server) + R"("})");
    }
    return text + "}}";
}

}  // namespace

bool NdiReceiver::get_ndi_rx_settings_by_position(const std::string& sFileName,
                                                  std::string& sSettings) {
    try {
        const std::string word = first_word(sFileName);
        if (word.empty()) return false;
        sSettings = positional_config(word);
        return true;
    } catch (const std::bad_alloc&) {
        std::printf("Got exception in %s file settings read. \n", sFileName.c_str());
        return false;
    }
}

bool NdiReceiver::get_ndi_rx_settings(const std::string& sFileName, std::string& sSettings) {
    if (m_stProfile.ndi_settings_by_position)
        return get_ndi_rx_settings_by_position(sFileName, sSettings);
    const std::string word = first_word(sFileName);
    std::string text = R"({"ndi":{)";
    if (!word.empty()) {
        static constexpr std::string_view kModeKey = "Rxpm";
        if (const size_t at = word.find(kModeKey); at != std::string::npos) {
            const size_t start = at + kModeKey.size() + 3;
            const std::string mode =
                start > word.size() ? std::string() : json_text::read_string(word, start).value;
            for (const TransportMember& m : kTransportMembers)
                append_member(text,
                              std::string(m.head) + (mode == m.mode ? "true" : "false") + m.tail);
        }
        std::string discovery;
        std::string address;
        if (GetJsonString(kDiscoverySettingsFile, "NDIDisServ", discovery) &&
            discovery == "NDIDisServEn" &&
            GetJsonString(kDiscoverySettingsFile, "NDIDisServIP", address)) {
            // The address is the user's text: escaped so it stays one JSON string.
            append_member(text,
                          R"("networks":{"discovery": ")" + json_text::escape(address) + R"("})");
        }
    }
    text += "}}";
    sSettings = text;
    std::printf("NDIConfigStream %s\n", sSettings.c_str());
    return true;
}
