/*
 * Stateless conversions between the texts of the network and values the rest can use. Parsing is
 * strict and answers nullopt for a malformed endpoint, while list and server texts are only
 * trimmed and split, never validated.
 */
#include "loopback/addresses.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ndi_loopback {

namespace {

std::string_view trim(std::string_view text) {
    // isspace is undefined for negative values, so a char with its high bit set must become
    // unsigned first.
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
        text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.remove_suffix(1);
    return text;
}

std::optional<in_addr> parse_ipv4(std::string_view host) {
    // inet_pton needs a terminated string, which a view does not promise.
    const std::string text(host);
    in_addr addr{};
    if (inet_pton(AF_INET, text.c_str(), &addr) != 1) return std::nullopt;
    return addr;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

std::optional<Endpoint> parse_endpoint(std::string_view url) {
    url = trim(url);
    const size_t colon = url.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const std::string_view host = url.substr(0, colon);
    const std::string_view port_text = url.substr(colon + 1);
    if (!parse_ipv4(host)) return std::nullopt;
    unsigned port = 0;
    // from_chars accepts no leading blank or plus sign, and comparing end refuses trailing text
    // such as "5961x". "70000" parses well and falls to the range check.
    const auto [end, ec] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (ec != std::errc() || end != port_text.data() + port_text.size() || port == 0 ||
        port > 65535)
        return std::nullopt;
    return Endpoint{std::string(host), static_cast<uint16_t>(port)};
}

bool is_loopback_address(std::string_view host) {
    const auto addr = parse_ipv4(host);
    return addr && (ntohl(addr->s_addr) >> 24) == 127;
}

std::string endpoint_text(const Endpoint& endpoint) {
    return endpoint.host + ":" + std::to_string(endpoint.port);
}

std::vector<std::string> split_list(std::string_view text) {
    std::vector<std::string> items;
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = trim(text.substr(0, comma));
        if (!item.empty()) items.emplace_back(item);
        // Without a comma, substr above took the whole rest, so the last item is already stored.
        // "a, ,b" gives "a" and "b".
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return items;
}

bool groups_intersect(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (const auto& x : a)
        for (const auto& y : b)
            if (lower(x) == lower(y)) return true;
    return false;
}

std::string discovery_server_key(std::string_view address) {
    const std::string_view text = trim(address);
    if (text.find(':') != std::string_view::npos) return std::string(text);
    return std::string(text) + ":5959";
}

}  // namespace ndi_loopback
