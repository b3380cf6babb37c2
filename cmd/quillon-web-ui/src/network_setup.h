#pragma once

#include <string>

#include "network_status.h"

namespace webui {

// Renders a network file template with the network status into destination,
// replacing it whole; false (destination untouched) when the template cannot
// be parsed or executed or the file cannot be written.
bool applyTemplateAndSave(const std::string& template_file, const std::string& destination_file,
                          const NetworkStatus& template_data);

// Writes the network files for a static address (and applies it) or for DHCP
// with a fallback address. The values must have been checked by the caller.
void setupNetwork(const std::string& method, const std::string& addr, const std::string& mask,
                  const std::string& gate, const std::string& timeout, const std::string& addrFb,
                  const std::string& maskFb);

void networkRestart(const std::string& iface);

// Sets the mDNS host name and the host name file; true when the name was
// changed. A name that is not a DNS label is refused.
bool setupNetworkAVAHI(const std::string& avahi);

// At start-up: renders the DHCP client configuration from the fallback file.
void fillDefaultTemplates();

}  // namespace webui
