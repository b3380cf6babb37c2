#pragma once

#include <string>

namespace webui {

// Whether a request's Host header names this device: localhost or a loopback
// address, an address of the device, or its host name with or without
// ".local", with any port. Pages loaded from another name that happens to
// resolve to the device (DNS rebinding) must not reach it.
bool host_is_this_device(const std::string& host_header);

}  // namespace webui
