// The network page's POST as it becomes the network files and the host name
// commands: what is written reads back, word for word, as the values posted,
// with no line of its own; a refused value writes nothing and runs nothing.
//
// Input: the posted values, one a line, URL-encoded as a browser sends them
// ("%0A" is a line feed in a value): the method, the address, mask and
// gateway, the DHCP time-out, the fallback address and mask, the host name.

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "in_directory.h"
#include "page_post.h"
#include "system/network_status.h"

namespace {

using Words = std::vector<std::string>;

constexpr const char* kInterfaces = "/etc/network/interfaces";
constexpr const char* kDhclient = "/etc/dhcp/dhclient.conf";
constexpr const char* kFallback = "/etc/quillon-net-fallback.json";
constexpr const char* kHostname = "/etc/hostname";
const char* const kRecorded[] = {"systemctl", "avahi-set-host-name"};
const char* const kFields[] = {
    "net_method",           "net_address",          "net_mask",          "net_gate",
    "net_fallback_timeout", "net_fallback_address", "net_fallback_mask", "net_avahi"};

std::string arguments_file(const char* command) { return std::string("/") + command + ".args"; }

// The commands that change the system, on PATH, appending their arguments
// (each ended by a zero byte, the call by a line feed) and succeeding; the
// status queries find nothing but systemctl.
void install_stand_ins() {
    for (const char* command : kRecorded) {
        const std::string path = std::string("/path/") + command;
        const std::string record = fuzz::root().path(arguments_file(command));
        fuzz::root().write(path, "#!/bin/sh\nprintf '%s\\0' \"$@\" >> '" + record + "'\necho >> '" +
                                     record + "'\n");
        chmod(fuzz::root().path(path).c_str(), 0755);
    }
    setenv("PATH", fuzz::root().path("/path").c_str(), 1);
    std::filesystem::create_directories(fuzz::root().path("/etc/network"));
    std::filesystem::create_directories(fuzz::root().path("/etc/dhcp"));
}

// The calls of a command that change something (a page asks systemctl for the
// video engine's state on every request), each its arguments.
std::vector<Words> changes_by(const char* command) {
    const std::string file = arguments_file(command);
    std::vector<Words> calls;
    if (!fuzz::root().exists(file)) return calls;
    const std::string text = fuzz::root().read(file);
    Words call;
    for (size_t at = 0; at < text.size();) {
        if (text[at] == '\n') {
            if (call.empty() || call[0] != "is-active") calls.push_back(call);
            call.clear();
            ++at;
            continue;
        }
        const size_t end = text.find('\0', at);
        if (end == text.npos) break;
        call.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return calls;
}

std::optional<std::string> file_text(const char* file) {
    if (!fuzz::root().exists(file)) return std::nullopt;
    return fuzz::root().read(file);
}

// The rules the page states, read independently: an address as the C library
// reads dotted IPv4 (four numbers 0-255, no leading zero), whole seconds with
// an optional sign, a host name of 1 to 63 letters, digits and inner hyphens.
bool address(const std::string& text) {
    in_addr a;
    return text.find('\0') == text.npos && inet_pton(AF_INET, text.c_str(), &a) == 1;
}
bool seconds(const std::string& text) {
    static const std::regex rule("[+-]?[0-9]+");
    return std::regex_match(text, rule);
}
bool host_name(const std::string& text) {
    static const std::regex rule("[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?");
    return text.size() <= 63 && std::regex_match(text, rule);
}

// Whitespace-separated words of a text after "#" comments are dropped, cut
// into statements at the given ends.
std::vector<Words> statements(const std::string& text, std::string_view ends) {
    std::vector<Words> out(1);
    bool comment = false;
    std::string word;
    const auto end_word = [&] {
        if (!word.empty()) out.back().push_back(std::move(word));
        word.clear();
    };
    for (const char c : text) {
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (c == '#') {
            end_word();
            comment = true;
        } else if (ends.find(c) != ends.npos) {
            end_word();
            if (!out.back().empty()) out.emplace_back();
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            end_word();
        } else {
            word += c;
        }
    }
    end_word();
    if (out.back().empty()) out.pop_back();
    return out;
}

// Posts the lines as the page's fields; returns each field's value as the
// page reads it.
std::vector<std::string> post(const std::vector<std::string_view>& lines) {
    std::string body;
    for (size_t i = 0; i < lines.size() && i < std::size(kFields); ++i)
        body += (body.empty() ? "" : "&") + std::string(kFields[i]) + "=" + std::string(lines[i]);
    webui::Form form;
    if (!fuzz::post_urlencoded(webui::networkHandler, "/network", body, form)) return {};
    std::vector<std::string> posted;
    for (const char* field : kFields) posted.push_back(form.posted(field));
    return posted;
}

void check_static(const std::vector<std::string>& v) {
    const bool taken = address(v[1]) && address(v[2]) && address(v[3]);
    const auto interfaces = file_text(kInterfaces);
    FUZZ_CHECK(interfaces.has_value() == taken);
    FUZZ_CHECK(!file_text(kDhclient) && !file_text(kFallback));
    const std::vector<Words> restarts = changes_by("systemctl");
    FUZZ_CHECK(restarts ==
               (taken ? std::vector<Words>{{"restart", "QuillonNetwork"}} : std::vector<Words>{}));
    if (!taken) return;
    FUZZ_CHECK(statements(*interfaces, "\n") ==
               (std::vector<Words>{{"auto", "lo"},
                                   {"iface", "lo", "inet", "loopback"},
                                   {"auto", "eth0"},
                                   {"iface", "eth0", "inet", "static"},
                                   {"address", v[1]},
                                   {"netmask", v[2]},
                                   {"gateway", v[3]}}));
}

void check_dhcp(const std::vector<std::string>& v) {
    const bool taken = seconds(v[4]) && address(v[5]) && address(v[6]);
    const auto interfaces = file_text(kInterfaces);
    const auto dhclient = file_text(kDhclient);
    const auto fallback = file_text(kFallback);
    FUZZ_CHECK(interfaces.has_value() == taken && dhclient.has_value() == taken &&
               fallback.has_value() == taken);
    FUZZ_CHECK(changes_by("systemctl").empty());
    if (!taken) return;
    FUZZ_CHECK(statements(*interfaces, "\n") ==
               (std::vector<Words>{{"auto", "lo"},
                                   {"iface", "lo", "inet", "loopback"},
                                   {"auto", "eth0"},
                                   {"iface", "eth0", "inet", "dhcp"}}));
    const std::vector<Words> expected{
        {"timeout", v[4]},
        {"retry", "60"},
        {"request", "subnet-mask,", "broadcast-address,", "time-offset,", "routers,",
         "domain-name,", "domain-name-servers,", "host-name"},
        {"lease"},
        {"interface", "\"eth0\""},
        {"fixed-address", v[5]},
        {"option", "subnet-mask", v[6]},
        {"renew", "4", "2037/12/31", "23:59:59"},
        {"rebind", "4", "2037/12/31", "23:59:59"},
        {"expire", "4", "2037/12/31", "23:59:59"}};
    FUZZ_CHECK(statements(*dhclient, ";{}") == expected);
    const nlohmann::json stored = nlohmann::json::parse(*fallback, nullptr, false);
    FUZZ_CHECK(stored == (nlohmann::json{{"address", v[5]}, {"mask", v[6]}, {"timeout", v[4]}}));
}

void check_host_name(const std::string& name) {
    const bool taken = host_name(name);
    const auto file = file_text(kHostname);
    FUZZ_CHECK(changes_by("avahi-set-host-name") ==
               (taken ? std::vector<Words>{{"--", name}} : std::vector<Words>{}));
    FUZZ_CHECK(file.has_value() == taken);
    if (taken) FUZZ_CHECK(*file == name + "\n");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (install_stand_ins(), true);
    (void)installed;
    for (const char* file : {kInterfaces, kDhclient, kFallback, kHostname})
        std::filesystem::remove(fuzz::root().path(file));
    for (const char* command : kRecorded)
        std::filesystem::remove(fuzz::root().path(arguments_file(command)));
    webui::forgetNetworkParams();

    // The network files are rendered from the web UI's own templates.
    const fuzz::InDirectory templates(QUILLON_WEBUI_DATA);
    const auto values =
        post(fuzz::split(std::string_view(reinterpret_cast<const char*>(data), size), '\n'));
    // (A form past the reader's bounds reaches no page.)
    if (values.empty()) return 0;
    if (values[0] == "static")
        check_static(values);
    else if (!values[0].empty())
        check_dhcp(values);
    else
        FUZZ_CHECK(!file_text(kInterfaces) && !file_text(kDhclient) &&
                   changes_by("systemctl").empty());
    if (!values[7].empty())
        check_host_name(values[7]);
    else
        FUZZ_CHECK(changes_by("avahi-set-host-name").empty() && !file_text(kHostname));
    return 0;
}
