#pragma once

// The parts of an NDI configuration text that a loopback network can honour.

#include <string>
#include <string_view>
#include <vector>

namespace ndi_loopback {

struct NetworkConfig {
    std::vector<std::string> discovery_servers;  // discovery_server_key form
    std::vector<std::string> extra_ips;          // "networks"."ips"
    std::vector<std::string> recv_groups;        // "groups"."recv"; empty: not given
};

// Reads {"ndi":{"networks":{"discovery":..,"ips":..},"groups":{"recv":..}}}.
// The transport members ("tcp", "multicast", "unicast") choose among real
// network transports and mean nothing on loopback. A text that is missing or
// is not JSON gives the empty configuration, as a library would fall back to
// its defaults.
NetworkConfig parse_network_config(const char* text);

}  // namespace ndi_loopback
