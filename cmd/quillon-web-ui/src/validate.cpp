/*
 * Checks text byte by byte against fixed ASCII forms, whatever the locale; a trailing line feed or
 * zero byte fails each check.
 */
#include "validate.h"

namespace webui {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

bool is_dotted_ipv4(std::string_view text) {
    int parts = 0;
    std::size_t pos = 0;
    for (;;) {
        std::size_t len = 0;
        int value = 0;
        // Reading stops at four digits: enough to refuse the part as too long, while value stays
        // at 9999 or less.
        while (pos + len < text.size() && is_digit(text[pos + len]) && len < 4)
            value = value * 10 + (text[pos + len++] - '0');
        if (len == 0 || len > 3 || value > 255 || (len > 1 && text[pos] == '0')) return false;
        pos += len;
        // "1.2.3.4.5" ends its fourth part at position 7 of 9 and is refused.
        if (++parts == 4) return pos == text.size();
        if (pos >= text.size() || text[pos] != '.') return false;
        ++pos;
    }
}

bool is_decimal_integer(std::string_view text) {
    // Drops one sign only, so "+-5" fails.
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
    if (text.empty()) return false;
    for (char c : text)
        if (!is_digit(c)) return false;
    return true;
}

bool is_dns_label(std::string_view text) {
    if (text.empty() || text.size() > 63 || text.front() == '-' || text.back() == '-') return false;
    for (char c : text)
        if (!is_alnum(c) && c != '-') return false;
    return true;
}

}  // namespace webui
