/*
 * Turns network settings into system files and commands. Templates are rendered to text in memory
 * before the destination is replaced, so a failed render never reaches the disk. For DHCP,
 * setupNetwork also stores the fallback values, which fillDefaultTemplates later reads back to
 * render the same client configuration. The host name goes a separate way: first to the Avahi
 * service, then to its file.
 */
#include "system/network_setup.h"

#include <glog/logging.h>

#include "forms/validate.h"
#include "platform/root_path.h"
#include "render/json_text.h"
#include "render/render.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/files.h"

namespace webui {

namespace {

constexpr const char* kInterfacesTemplate = "net-interfaces.tmpl";
constexpr const char* kDhclientTemplate = "net-dhclient.tmpl";
constexpr const char* kInterfacesFile = "/etc/network/interfaces";
constexpr const char* kDhclientFile = "/etc/dhcp/dhclient.conf";
constexpr const char* kHostnameFile = "/etc/hostname";

// A stored fallback value goes into the DHCP client configuration only when it
// has the form the network page accepts, so a hand-edited file cannot add
// lines of its own.
std::string checked_fallback(const nlohmann::json& fallback, const char* key,
                             bool (*valid)(std::string_view)) {
    // An absent or non-text member is checked as "", and a refused value also ends up as "".
    const std::string value = json_text_member(fallback, key).value_or("");
    return valid(value) ? value : "";
}

}  // namespace

bool applyTemplateAndSave(const std::string& template_file, const std::string& destination_file,
                          const NetworkStatus& template_data) {
    ctemplate::TemplateDictionary dict("network");
    fill_network_dictionary(template_data, &dict);
    std::string text;
    const RenderResult result = render_text_template(template_file, dict, &text);
    if (result == RenderResult::parse_error) {
        LOG(ERROR) << "Could not parse template: " << template_file;
        return false;
    }
    // This message serves a failed render; when the write fails instead, write_owned_file puts its
    // own reason here. The || below keeps the write from running after a failed render.
    std::string error = "template " + template_file + " cannot be executed";
    if (result != RenderResult::ok || !write_owned_file(destination_file, text, 0644, &error)) {
        LOG(ERROR) << "Could not modify destination file: " << destination_file << " (" << error
                   << ")";
        return false;
    }
    return true;
}

bool networkRestart(const std::string& /*iface*/) {
    const CommandResult r = run_command({"systemctl", "restart", "QuillonNetwork"});
    if (!r.ok) LOG(ERROR) << "Could not restart QuillonNetwork (" << r.error << ")";
    return r.ok;
}

bool setupNetwork(const std::string& method, const std::string& addr, const std::string& mask,
                  const std::string& gate, const std::string& timeout, const std::string& addrFb,
                  const std::string& maskFb) {
    NetworkStatus net;
    net.Iface = networkIface;
    net.Method = method;
    net.Addr = addr;
    net.Mask = mask;
    net.Gate = gate;
    net.Timeout = timeout;
    net.AddrFb = addrFb;
    net.MaskFb = maskFb;
    // Written first for either method: if it fails, the stored fallback values, the client
    // configuration and the running network stay as they were.
    if (!applyTemplateAndSave(kInterfacesTemplate, platform::root_path(kInterfacesFile), net))
        return false;
    // A static address leaves the fallback file and the client configuration alone. A method other
    // than "static" takes the DHCP steps below, which restart nothing.
    if (method == "static") return networkRestart(networkIface);
    // The keys must match those read by fillDefaultTemplates and getMyIP.
    writeToFile(platform::root_path(kFallbackFile),
                flat_json({{"address", addrFb}, {"mask", maskFb}, {"timeout", timeout}}));
    return applyTemplateAndSave(kDhclientTemplate, platform::root_path(kDhclientFile), net);
}

HostNameChange setupNetworkAVAHI(const std::string& avahi) {
    // The name reaches a command, the host name file and a redirect address.
    if (!is_dns_label(avahi)) {
        LOG(INFO) << "Host name refused: " << json_quote(avahi) << " is not a DNS label";
        return HostNameChange::not_label;
    }
    const MyIP ip = getMyIP();
    std::string current = getAvahiNameForAddr(ip.addr);
    // Avahi may know the device by its fallback address only, so that is tried when the first
    // lookup gives no name.
    if (current.empty()) current = getAvahiNameForAddr(ip.addrFb);
    if (current == avahi) return HostNameChange::same;
    // Runs before the file is written, so a name the service refuses is never stored.
    const CommandResult r = run_command({"avahi-set-host-name", "--", avahi});
    if (!r.ok) {
        LOG(INFO) << "Avahi name not changed...(" << r.error << ") (" << r.output << ")";
        return HostNameChange::refused;
    }
    if (write_owned_file(platform::root_path(kHostnameFile), avahi + "\n", 0644))
        return HostNameChange::changed;
    // The service has already taken the name and is not set back, hence a result of its own.
    LOG(INFO) << "Could not change hostname, change will not be persistent";
    return HostNameChange::not_stored;
}

void fillDefaultTemplates() {
    NetworkStatus net;
    const nlohmann::json fallback = getJsonConfig(platform::root_path(kFallbackFile));
    if (fallback.is_object()) {
        net.Timeout = checked_fallback(fallback, "timeout", is_dhcp_timeout);
        net.AddrFb = checked_fallback(fallback, "address", is_dotted_ipv4);
        net.MaskFb = checked_fallback(fallback, "mask", is_dotted_ipv4);
    }
    // Rendered even when the fallback file is unusable; the three values are then empty.
    applyTemplateAndSave(kDhclientTemplate, platform::root_path(kDhclientFile), net);
}

}  // namespace webui
