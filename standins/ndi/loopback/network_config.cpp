/*
 * Picks the discovery servers, extra addresses and receive groups out of a JSON text, leaving a
 * list empty when its member is absent or of the wrong type.
 */
#include "loopback/network_config.h"

#include <nlohmann/json.hpp>

#include "loopback/addresses.h"

namespace ndi_loopback {

namespace {

std::string string_at(const nlohmann::json& object, const char* outer, const char* inner) {
    // A const json object must not be indexed with a missing key, so each level is checked before
    // it is read.
    if (!object.is_object() || !object.contains(outer)) return {};
    const auto& section = object[outer];
    if (!section.is_object() || !section.contains(inner) || !section[inner].is_string()) return {};
    return section[inner].get<std::string>();
}

}  // namespace

NetworkConfig parse_network_config(const char* text) {
    NetworkConfig config;
    if (text == nullptr) return config;
    // With exceptions off, bad JSON comes back as a discarded value.
    const auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("ndi")) return config;
    const auto& ndi = doc["ndi"];
    for (const auto& server : split_list(string_at(ndi, "networks", "discovery")))
        config.discovery_servers.push_back(discovery_server_key(server));
    config.extra_ips = split_list(string_at(ndi, "networks", "ips"));
    config.recv_groups = split_list(string_at(ndi, "groups", "recv"));
    return config;
}

}  // namespace ndi_loopback
