/*
 * Applies the loopback network's discovery rules to a source entry: can_learn_of() judges
 * reachability, which receivers use alone and finders combine with their group and local-source
 * filters.
 */
#include "loopback/visibility.h"

#include <algorithm>

namespace ndi_loopback {

namespace {

bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

bool can_learn_of(const SourceEntry& source, const std::vector<std::string>& extra_ips,
                  const std::vector<std::string>& discovery_servers) {
    if (contains(extra_ips, source.endpoint.host)) return true;
    switch (source.reach) {
        case Reach::mdns:
            return true;
        case Reach::discovery:
            return std::any_of(
                source.discovery_servers.begin(), source.discovery_servers.end(),
                [&](const std::string& server) { return contains(discovery_servers, server); });
        case Reach::unannounced:
            break;
    }
    return false;
}

bool finder_lists(const SourceEntry& source, const FinderView& view) {
    if (!view.show_local_sources && source.endpoint.host == kLocalMachineAddress) return false;
    return groups_intersect(source.groups, view.groups) &&
           can_learn_of(source, view.extra_ips, view.discovery_servers);
}

bool receiver_can_find(const SourceEntry& source, const NetworkConfig& config) {
    return can_learn_of(source, config.extra_ips, config.discovery_servers);
}

}  // namespace ndi_loopback
