#include <glog/logging.h>

#include "device_info.h"
#include "device_status.h"
#include "network_setup.h"
#include "network_status.h"
#include "pages.h"
#include "validate.h"
#include "ws_servers.h"

namespace webui {

namespace {

constexpr const char* kDefaultTimeout = "25";

// The page was opened through the device's mDNS name: the Referer holds
// "http://", then at least one character, then "local". A plain search, as a
// regular expression would recurse once per byte of a long header.
bool opened_through_mdns(const WebRequest& r) {
    const std::string referer = r.http.get_header_value("Referer");
    const std::size_t scheme = referer.find("http://");
    return scheme != std::string::npos && referer.find("local", scheme + 8) != std::string::npos;
}

void apply_static(const Form& form) {
    const std::string addr = form.posted("net_address");
    const std::string mask = form.posted("net_mask");
    const std::string gate = form.posted("net_gate");
    if (!is_dotted_ipv4(addr) || !is_dotted_ipv4(mask) || !is_dotted_ipv4(gate)) return;
    std::string timeout = form.posted("net_fallback_timeout");
    if (!is_decimal_integer(timeout)) timeout = kDefaultTimeout;
    setupNetwork("static", addr, mask, gate, timeout, "", "");
}

void apply_dhcp(const Form& form) {
    const std::string timeout = form.posted("net_fallback_timeout");
    const std::string addrFb = form.posted("net_fallback_address");
    const std::string maskFb = form.posted("net_fallback_mask");
    if (!is_decimal_integer(timeout) || !is_dotted_ipv4(addrFb) || !is_dotted_ipv4(maskFb)) return;
    setupNetwork("dhcp", "", "", "", timeout, addrFb, maskFb);
}

}  // namespace

PageResult networkHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    const bool via_mdns = opened_through_mdns(r);
    const std::string method = r.form.posted("net_method");
    const std::string avahi = r.form.posted("net_avahi");
    if (method == "static")
        apply_static(r.form);
    else if (!method.empty())
        apply_dhcp(r.form);

    PageResult page{"network.html", {}, ""};
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    about();
    if (!avahi.empty() && setupNetworkAVAHI(avahi) && via_mdns) {
        page.data.Net.AvahiName = avahi;
        // Follow the device to its new name on the port this page came through.
        const std::string port = port_of_host(r.host());
        page.redirect =
            "http://" + avahi + ".local" + (port.empty() ? "" : ":" + port) + "/network";
    }
    return page;
}

}  // namespace webui
