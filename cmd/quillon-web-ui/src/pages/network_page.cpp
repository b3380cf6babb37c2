#include <glog/logging.h>

#include <string_view>
#include <utility>
#include <vector>

#include "forms/validate.h"
#include "pages/pages.h"
#include "render/ws_servers.h"
#include "system/device_info.h"
#include "system/device_status.h"
#include "system/network_setup.h"
#include "system/network_status.h"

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

// One posted field checked: empty text when it is fine, else why not.
std::string problem_with(const Form& form, const char* field, const char* label,
                         bool (*valid)(std::string_view), const char* expected) {
    const std::string value = form.posted(field);
    if (value.empty()) return std::string(label) + " is missing";
    if (valid(value)) return "";
    return std::string(label) + " \"" + value + "\" is not " + expected;
}

constexpr const char* kAnAddress = "an address like 192.168.1.10";
constexpr const char* kWholeSeconds = "a whole number of seconds from 1 to 86400";

// What the user is told: which fields kept the settings from being applied,
// or whether applying them worked.
void tell(TemplateArguments& page, const std::vector<std::string>& problems, bool applied,
          const std::string& done) {
    if (!problems.empty()) {
        std::string text = "Not applied: ";
        for (std::size_t i = 0; i < problems.size(); ++i) text += (i ? "; " : "") + problems[i];
        page.Message = text + ".";
        page.MessageIsError = true;
    } else if (applied) {
        page.Message = done;
    } else {
        page.Message = "The settings could not be applied; the device log tells why.";
        page.MessageIsError = true;
    }
}

// Whether the address form came back as the page showed it: the method it
// had and the values of that method's fields ("-", unknown, shows as empty).
bool address_form_unchanged(const Form& form, const std::string& method) {
    const NetworkStatus now = getNetworkParams();
    const auto same = [&](const char* field, const std::string& shown) {
        return form.posted(field) == (shown == "-" ? "" : shown);
    };
    if (method != now.Method || !same("net_fallback_timeout", now.Timeout)) return false;
    if (method == "static")
        return same("net_address", now.Addr) && same("net_mask", now.Mask) &&
               same("net_gate", now.Gate);
    return same("net_fallback_address", now.AddrFb) && same("net_fallback_mask", now.MaskFb);
}

void apply_static(const Form& form, TemplateArguments& page) {
    std::vector<std::string> problems;
    for (const auto& [field, label] :
         {std::pair{"net_address", "Address"}, std::pair{"net_mask", "Mask"},
          std::pair{"net_gate", "Gateway"}})
        if (std::string p = problem_with(form, field, label, is_dotted_ipv4, kAnAddress);
            !p.empty())
            problems.push_back(p);
    std::string timeout = form.posted("net_fallback_timeout");
    if (!is_dhcp_timeout(timeout)) timeout = kDefaultTimeout;
    const bool applied = problems.empty() &&
                         setupNetwork("static", form.posted("net_address"), form.posted("net_mask"),
                                      form.posted("net_gate"), timeout, "", "");
    if (!problems.empty() && address_form_unchanged(form, "static")) {
        page.Message = "Nothing applied: the address settings are as they were.";
        return;
    }
    tell(page, problems, applied, "Static address applied.");
}

void apply_dhcp(const Form& form, TemplateArguments& page) {
    std::vector<std::string> problems;
    if (std::string p = problem_with(form, "net_fallback_timeout", "DHCP time-out", is_dhcp_timeout,
                                     kWholeSeconds);
        !p.empty())
        problems.push_back(p);
    for (const auto& [field, label] : {std::pair{"net_fallback_address", "Fallback address"},
                                       std::pair{"net_fallback_mask", "Fallback mask"}})
        if (std::string p = problem_with(form, field, label, is_dotted_ipv4, kAnAddress);
            !p.empty())
            problems.push_back(p);
    const bool applied =
        problems.empty() &&
        setupNetwork("dhcp", "", "", "", form.posted("net_fallback_timeout"),
                     form.posted("net_fallback_address"), form.posted("net_fallback_mask"));
    if (!problems.empty() && address_form_unchanged(form, "dhcp")) {
        // Nothing was typed: a list of missing fields would only puzzle.
        page.Message =
            "Nothing applied: the address settings are as they were. For a fallback "
            "address, fill in the address, mask and DHCP time-out.";
        return;
    }
    tell(page, problems, applied, "DHCP with fallback applied.");
}

void tell_host_name(TemplateArguments& page, HostNameChange change, const std::string& name) {
    switch (change) {
        case HostNameChange::changed:
            page.Message = "Host name changed to " + name + ".";
            return;
        case HostNameChange::not_stored:
            page.Message = "Host name " + name +
                           " is used now but could not be stored; it is lost at the next start.";
            break;
        case HostNameChange::same:
            page.Message = "The host name is " + name + " already.";
            return;
        case HostNameChange::not_label:
            page.Message = "Host name not changed: \"" + name +
                           "\" must be 1 to 63 letters, digits or inner hyphens.";
            break;
        case HostNameChange::refused:
            page.Message = "Host name not changed: the name service refused " + name + ".";
            break;
    }
    page.MessageIsError = true;
}

}  // namespace

PageResult networkHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    const bool via_mdns = opened_through_mdns(r);
    const std::string method = r.form.posted("net_method");
    const std::string avahi = r.form.posted("net_avahi");
    PageResult page{"network.html", {}, ""};
    if (method == "static")
        apply_static(r.form, page.data);
    else if (!method.empty())
        apply_dhcp(r.form, page.data);
    if (!method.empty()) forgetNetworkParams();

    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    about();
    if (avahi.empty()) return page;
    const HostNameChange change = setupNetworkAVAHI(avahi);
    if (host_name_in_use(change)) forgetNetworkParams();
    tell_host_name(page.data, change, avahi);
    if (host_name_in_use(change) && via_mdns) page.data.Net.AvahiName = avahi;
    // Follow the device to its new name on the port this page came through;
    // a name that was not stored is told here instead, as the redirect would
    // lose the warning.
    if (change == HostNameChange::changed && via_mdns) {
        const std::string port = port_of_host(r.host());
        page.redirect =
            "http://" + avahi + ".local" + (port.empty() ? "" : ":" + port) + "/network";
    }
    return page;
}

}  // namespace webui
