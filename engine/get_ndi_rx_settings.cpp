#include <cstdio>
#include <fstream>
#include <string>

#include "NdiReceiver.h"
#include "json_settings.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"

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

}  // namespace

bool NdiReceiver::get_ndi_rx_settings(const std::string& sFileName, std::string& sSettings) {
    std::string word;
    {
        std::ifstream in(platform::root_path(sFileName));
        in >> word;
    }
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
