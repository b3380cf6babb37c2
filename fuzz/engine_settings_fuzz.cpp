// The engine's settings readers: the per-decoder settings and the NDI receive
// settings in both layouts (by key with the discovery file, and by position).
//
// Input: three files cut by "%%" lines: the per-decoder settings, the NDI
// receive settings and the NDI discovery settings.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "NdiReceiver.h"
#include "fuzz_input.h"
#include "key_setting.h"

namespace {

constexpr const char* kDecoderSettings = "/etc/quillon-dec1-settings.json";
constexpr const char* kRxSettings = "/etc/quillon-ndinet-rx-settings.json";
constexpr const char* kDiscoverySettings = "/etc/quillon-ndinet-find-settings.json";

using fuzz::Setting;
using fuzz::setting_in;

// A settings word's number: the words listed, other for any other word, and
// the constructor's value when the key is absent.
struct WordMapping {
    const char* key;
    int32_t NdiReceiver::*member;
    std::vector<std::pair<std::string, int32_t>> words;
    int32_t other;
    int32_t unset;
};

const WordMapping kWordMappings[] = {
    {"ScreenSaverMode", &NdiReceiver::m_nScreenSaverMode, {{"BlackSS", 0}, {"CaptureSS", 2}}, 1, 1},
    {"TallyMode", &NdiReceiver::m_nTallyMode, {{"VideoMode", 2}, {"TallyOn", 1}}, 0, 2},
    {"ColorSpace", &NdiReceiver::m_nColorSpace, {{"YUV", 0}}, 1, 0},
};

void check_decoder_settings(const std::string& file) {
    // A new engine: what the settings leave alone are the constructor's values.
    NdiReceiver e(kDualOutputProfile);
    e.m_pWebUISettingsFileName = kDecoderSettings;
    e.UpdateWebUISettings();
    for (const WordMapping& m : kWordMappings) {
        const Setting s = setting_in(file, m.key);
        int32_t expected = m.unset;
        if (s.found) {
            expected = m.other;
            for (const auto& [word, value] : m.words)
                if (s.value == word) expected = value;
        }
        if (s.known) {
            FUZZ_CHECK(e.*m.member == expected);
        } else {
            FUZZ_CHECK(e.*m.member == m.other ||
                       std::any_of(m.words.begin(), m.words.end(),
                                   [&](const auto& w) { return e.*m.member == w.second; }));
        }
    }
    const Setting audio = setting_in(file, "NDIAudio");
    if (audio.known)
        FUZZ_CHECK(e.m_bNDIAudioEnable == (audio.found && audio.value == "NDIAudioEn"));
    // The dual-output engine has no audio device before its memory is mapped,
    // so the NDI audio setting cannot start a thread here.
    FUZZ_CHECK(!e.audio_running);
}

// The transport members exactly as the dual-output engine writes them.
std::string transports(const std::string& mode) {
    const auto on = [&](const char* m) { return mode == m ? "true" : "false"; };
    return std::string(R"("tcp":{"send":{"enable":false},"recv":{"enable":)") + on("Multi-TCP") +
           R"(}},"multicast":{"send":{"ttl":1,"enable":false,"netmask":"255.255.0.0",)"
           R"("netprefix":"239.255.0.0"},"recv":{"enable":)" +
           on("Multicast") +
           R"(, "subnets":""}},"unicast":{"send":{"enable":false},"recv":{"enable":)" + on("UDP") +
           "}}";
}

// The first word of the file, as a stream reads it.
std::string first_word(std::string_view file) {
    const auto space = [](char c) {
        return std::string_view(" \t\n\v\f\r").find(c) != std::string_view::npos;
    };
    size_t start = 0;
    while (start < file.size() && space(file[start])) ++start;
    size_t end = start;
    while (end < file.size() && !space(file[end])) ++end;
    return std::string(file.substr(start, end - start));
}

// The configuration handed to the NDI library is one JSON object "ndi" with
// the transport and discovery members only, and at most one transport on.
void check_config(const std::string& text) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(!j.is_discarded() && j.is_object() && j.size() == 1 && j.contains("ndi"));
    const nlohmann::json& ndi = j["ndi"];
    FUZZ_CHECK(ndi.is_object());
    int receiving = 0;
    for (const auto& member : ndi.items()) {
        static const std::set<std::string> kMembers{"tcp", "multicast", "unicast", "networks"};
        FUZZ_CHECK(kMembers.contains(member.key()));
        if (member.key() == "networks") {
            FUZZ_CHECK(member.value().size() == 1 && member.value()["discovery"].is_string());
        } else {
            receiving += member.value()["recv"]["enable"].get<bool>() ? 1 : 0;
        }
    }
    FUZZ_CHECK(receiving <= 1);
}

// The configuration text of the dual-output engine, member by member.
void check_by_key(NdiReceiver& dual, const std::string& rx, const std::string& discovery) {
    std::string config;
    FUZZ_CHECK(dual.get_ndi_rx_settings(kRxSettings, config));
    check_config(config);
    const std::string word = first_word(rx);
    std::string expected = R"({"ndi":{)";
    const Setting mode = setting_in(word, "Rxpm");
    if (!word.empty() && mode.found) {
        if (!mode.known) return;
        expected += transports(mode.value);
    }
    const Setting on = setting_in(discovery, "NDIDisServ");
    const Setting address = setting_in(discovery, "NDIDisServIP");
    if (!on.known || !address.known) return;
    const bool networks = !word.empty() && on.found && on.value == "NDIDisServEn" && address.found;
    if (!networks) {
        FUZZ_CHECK(config == expected + "}}");
        return;
    }
    // The address the user typed reaches the library as one string.
    if (expected.back() != '{') expected += ',';
    expected += R"("networks":{"discovery": ")";
    FUZZ_CHECK(config.starts_with(expected) && config.ends_with("\"}}}"));
    FUZZ_CHECK(nlohmann::json::parse(config)["ndi"]["networks"]["discovery"] ==
               fuzz::valid_utf8(address.value));
}

// Engines for the configuration texts, which keep nothing between calls.
NdiReceiver& engine_of(const engine_profile& profile) {
    fuzz::root();
    static NdiReceiver dual(kDualOutputProfile);
    static NdiReceiver uhd(kUhdProfile);
    return profile.ndi_settings_by_position ? uhd : dual;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files =
        fuzz::write_files(data, size, {kDecoderSettings, kRxSettings, kDiscoverySettings});
    check_decoder_settings(files[0]);
    check_by_key(engine_of(kDualOutputProfile), files[1], files[2]);

    // The 4K profile leaves the text as it was when the file gives nothing.
    NdiReceiver& uhd = engine_of(kUhdProfile);
    std::string positional = "unchanged";
    if (uhd.get_ndi_rx_settings(kRxSettings, positional))
        check_config(positional);
    else
        FUZZ_CHECK(positional == "unchanged");
    return 0;
}
