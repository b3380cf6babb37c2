#pragma once

#include <string>

#include "system/network_status.h"

namespace webui {

// The DHCP fallback values as the network page stored them last.
inline constexpr const char* kFallbackFile = "/etc/quillon-net-fallback.json";

// Renders a network file template with the network status into destination,
// replacing it whole; false (destination untouched) when the template cannot
// be parsed or executed or the file cannot be written.
bool applyTemplateAndSave(const std::string& template_file, const std::string& destination_file,
                          const NetworkStatus& template_data);

// Writes the network files for a static address (and applies it) or for DHCP
// with a fallback address. The values must have been checked by the caller.
// False when a file could not be written or the static address not applied.
bool setupNetwork(const std::string& method, const std::string& addr, const std::string& mask,
                  const std::string& gate, const std::string& timeout, const std::string& addrFb,
                  const std::string& maskFb);

// False when the network unit could not be restarted.
bool networkRestart(const std::string& iface);

enum class HostNameChange {
    changed,     // the name service took it and the host name file holds it
    not_stored,  // the name service took it, but the host name file could not be written
    not_label,   // refused: not a DNS label
    same,        // it is the current name already
    refused,     // the name service refused it
};

// Whether the device answers to the new name now (stored or not).
inline bool host_name_in_use(HostNameChange change) {
    return change == HostNameChange::changed || change == HostNameChange::not_stored;
}

// Sets the mDNS host name and the host name file.
HostNameChange setupNetworkAVAHI(const std::string& avahi);

// At start-up: renders the DHCP client configuration from the fallback file.
void fillDefaultTemplates();

}  // namespace webui
