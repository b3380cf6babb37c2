#pragma once

#include <string>
#include <vector>

namespace webui {

struct Ipv4Address {
    bool loopback = false;
    std::string address;  // dotted decimal
    std::string mask;     // dotted decimal
};

struct InterfaceInfo {
    bool exists = false;
    bool addresses_known = false;  // the address list could be read
    std::string hardware_address;  // lower-case hex pairs joined by ":", empty when none
    std::vector<Ipv4Address> ipv4_addresses;
};

// The state of one network interface as the kernel reports it.
InterfaceInfo query_interface(const std::string& name);

}  // namespace webui
