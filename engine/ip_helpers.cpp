/*
 * Splits text at a delimiter and, built on that, checks whether text has the form of an IPv4
 * address.
 */
#include "ip_helpers.h"

#include <algorithm>
#include <cctype>

std::vector<std::string> split(const std::string& str, char delim) {
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    for (;;) {
        const auto pos = str.find(delim, start);
        if (pos == std::string::npos) {
            parts.push_back(str.substr(start));
            return parts;
        }
        parts.push_back(str.substr(start, pos - start));
        start = pos + 1;
    }
}

bool isNumber(const std::string& str) {
    return !str.empty() &&
           std::all_of(str.begin(), str.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool validateIP(const std::string& ip) {
    const auto parts = split(ip, '.');
    // split keeps empty parts, so "1.2.3.4." gives five and fails here, while "1..2.3" gives four
    // and fails at isNumber.
    if (parts.size() != 4) return false;
    for (const auto& part : parts) {
        if (!isNumber(part)) return false;
        // Leading zeros are allowed; a run too long to convert counts as too big.
        const auto first = part.find_first_not_of('0');
        const std::string digits = first == std::string::npos ? "0" : part.substr(first);
        // The length test comes first, so stoi sees at most three digits and cannot throw: "0255"
        // passes as 255, "256" fails.
        if (digits.size() > 3 || std::stoi(digits) > 255) return false;
    }
    return true;
}
