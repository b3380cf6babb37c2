#pragma once

// Texts of the loopback network: endpoints, comma lists, groups and the
// addresses of discovery servers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ndi_loopback {

struct Endpoint {
    std::string host;  // dotted IPv4 address
    uint16_t port = 0;
};

// "a.b.c.d:port" as a source's URL address; nullopt for anything else
// (host names, "None", a missing or zero port).
std::optional<Endpoint> parse_endpoint(std::string_view url);

// True for a dotted IPv4 address inside 127.0.0.0/8, the only network the
// loopback stand-in ever connects to.
bool is_loopback_address(std::string_view host);

std::string endpoint_text(const Endpoint& endpoint);

// Splits at commas, trims blanks around each item and drops empty items.
std::vector<std::string> split_list(std::string_view text);

// NDI groups compare without regard to letter case ("Public" is "public").
bool groups_intersect(const std::vector<std::string>& a, const std::vector<std::string>& b);

// A discovery server address as "host:port", port 5959 when none is given.
std::string discovery_server_key(std::string_view address);

// The group every source and finder is in when none is named.
inline constexpr std::string_view kDefaultGroup = "public";

}  // namespace ndi_loopback
