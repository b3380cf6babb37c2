#pragma once

// Which announced sources a finder lists and a receiver can find by name: the
// rules of mDNS, discovery servers, extra addresses and groups, played out on
// the registry of the loopback network.

#include <string>
#include <vector>

#include "loopback/network_config.h"
#include "loopback/registry.h"

namespace ndi_loopback {

// Sources bound to this address run on "this machine"; other loopback
// addresses (127.0.0.2 ...) stand for other machines.
inline constexpr const char* kLocalMachineAddress = "127.0.0.1";

struct FinderView {
    bool show_local_sources = true;
    std::vector<std::string> groups;             // never empty: "public" by default
    std::vector<std::string> extra_ips;          // machines asked directly
    std::vector<std::string> discovery_servers;  // discovery_server_key form
};

// mDNS sources are heard by everyone; a source registered with discovery
// servers only by those who use one of them; any source by those who ask its
// machine directly.
bool can_learn_of(const SourceEntry& source, const std::vector<std::string>& extra_ips,
                  const std::vector<std::string>& discovery_servers);

bool finder_lists(const SourceEntry& source, const FinderView& view);

// Receivers connect by name whatever the groups, as long as they can learn of
// the source.
bool receiver_can_find(const SourceEntry& source, const NetworkConfig& config);

}  // namespace ndi_loopback
