// The engine's settings readers: the per-decoder settings and the NDI receive
// settings in both layouts (by key with the discovery file, and by position).
//
// Input: three files cut by "%%" lines: the per-decoder settings, the NDI
// receive settings and the NDI discovery settings.

#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "NdiReceiver.h"
#include "fuzz_input.h"
#include "json_settings.h"

namespace {

constexpr const char* kDecoderSettings = "/etc/quillon-dec1-settings.json";
constexpr const char* kRxSettings = "/etc/quillon-ndinet-rx-settings.json";
constexpr const char* kDiscoverySettings = "/etc/quillon-ndinet-find-settings.json";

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

// One engine of each profile for the whole run, made inside the run's root.
NdiReceiver& engine_of(const engine_profile& profile) {
    fuzz::root();
    static NdiReceiver dual(kDualOutputProfile);
    static NdiReceiver uhd(kUhdProfile);
    return profile.ndi_settings_by_position ? uhd : dual;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::write_files(data, size, {kDecoderSettings, kRxSettings, kDiscoverySettings});

    // The dual-output engine has no audio device before its memory is mapped,
    // so the NDI audio setting cannot start a thread here.
    NdiReceiver& dual = engine_of(kDualOutputProfile);
    dual.m_pWebUISettingsFileName = kDecoderSettings;
    dual.UpdateWebUISettings();
    FUZZ_CHECK(dual.m_nScreenSaverMode >= 0 && dual.m_nScreenSaverMode <= 2);
    FUZZ_CHECK(dual.m_nTallyMode >= 0 && dual.m_nTallyMode <= 2);
    FUZZ_CHECK(dual.m_nColorSpace == 0 || dual.m_nColorSpace == 1);
    FUZZ_CHECK(!dual.audio_running);

    std::string config;
    FUZZ_CHECK(dual.get_ndi_rx_settings(kRxSettings, config));
    check_config(config);
    // The discovery address the user typed reaches the library as one string.
    std::string enabled, address;
    const nlohmann::json ndi = nlohmann::json::parse(config)["ndi"];
    if (ndi.contains("networks")) {
        FUZZ_CHECK(GetJsonString(kDiscoverySettings, "NDIDisServ", enabled) &&
                   enabled == "NDIDisServEn");
        FUZZ_CHECK(GetJsonString(kDiscoverySettings, "NDIDisServIP", address));
        FUZZ_CHECK(ndi["networks"]["discovery"] == fuzz::valid_utf8(address));
    }

    // The 4K profile leaves the text as it was when the file gives nothing.
    NdiReceiver& uhd = engine_of(kUhdProfile);
    std::string positional = "unchanged";
    if (uhd.get_ndi_rx_settings(kRxSettings, positional))
        check_config(positional);
    else
        FUZZ_CHECK(positional == "unchanged");
    return 0;
}
