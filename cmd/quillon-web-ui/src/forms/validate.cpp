/*
 * Checks text typed by the user against strict formats, without changing it. The larger checks are
 * built from the smaller ones: a host name is a chain of labels, host:port joins an address or
 * name with a bounded number, and percentages and time-outs are bounded numbers with their own
 * limits.
 */
#include "forms/validate.h"

namespace webui {

namespace {

// Plain ranges keep the answer independent of the locale and are defined for negative char values,
// unlike std::isdigit.
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_dotted_ipv4(std::string_view text) {
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t len = 0;
        int value = 0;
        // Stopping at four digits keeps value small however long the text is, and still lets the
        // next line see that there were too many: "1234" ends with len 4 and is refused.
        while (pos + len < text.size() && is_digit(text[pos + len]) && len < 4)
            value = value * 10 + (text[pos + len++] - '0');
        if (len == 0 || len > 3 || value > 255 || (len > 1 && text[pos] == '0')) return false;
        pos += len;
        if (++parts == 4) return pos == text.size();
        if (pos >= text.size() || text[pos] != '.') return false;
        ++pos;
    }
}

bool is_dns_label(std::string_view text) {
    if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
    for (char c : text)
        if (!is_alnum(c) && c != '-') return false;
    return true;
}

bool has_control_character(std::string_view text) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and UTF-8 text
    // would be refused as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

namespace {

bool is_dns_name(std::string_view text) {
    if (text.empty() || text.size() > 253) return false;
    for (;;) {
        const std::size_t dot = text.find('.');
        // Without a dot, substr takes all that is left. A trailing dot leaves an empty last label,
        // so "a.b." is refused.
        if (!is_dns_label(text.substr(0, dot))) return false;
        if (dot == std::string_view::npos) return true;
        text.remove_prefix(dot + 1);
    }
}

// Decimal digits without leading zeros, at most max.
bool is_bounded_number(std::string_view text, unsigned max) {
    // Five digits reach at most 99999, so value cannot overflow. A larger max would need this
    // length raised too.
    if (text.empty() || text.size() > 5 || (text.size() > 1 && text.front() == '0')) return false;
    unsigned value = 0;
    for (char c : text) {
        if (!is_digit(c)) return false;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return value <= max;
}

}  // namespace

bool is_host_port(std::string_view text) {
    // The last colon splits the text, and a colon left in the host fails both host checks.
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    const std::string_view host = text.substr(0, colon);
    const std::string_view port = text.substr(colon + 1);
    return (is_dotted_ipv4(host) || is_dns_name(host)) && is_bounded_number(port, 65535) &&
           port != "0";
}

bool is_percentage(std::string_view text) { return is_bounded_number(text, 100); }

bool is_dhcp_timeout(std::string_view text) {
    return is_bounded_number(text, kLongestDhcpTimeout) && text != "0";
}

}  // namespace webui
