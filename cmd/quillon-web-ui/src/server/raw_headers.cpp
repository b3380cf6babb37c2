/*
 * Splits the raw head text into header fields and looks single values up as whole strings, so that
 * the host and length checks judge the bytes the client sent.
 */
#include "server/raw_headers.h"

#include <string_view>

namespace webui {

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

httplib::Headers headers_as_sent(const std::string& head) {
    httplib::Headers headers;
    // The first newline ends the request line; a head without one gives no fields.
    std::size_t start = head.find('\n');
    while (start != std::string::npos && start + 1 < head.size()) {
        ++start;
        const std::size_t end = head.find('\n', start);
        if (end == std::string::npos) break;
        std::string_view line(head.data() + start, end - start);
        start = end;
        if (line.empty() || line.back() != '\r') continue;
        line.remove_suffix(1);
        if (line.empty()) break;  // the end of the head
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) continue;
        std::string_view value = line.substr(colon + 1);
        while (!value.empty() && is_blank(value.front())) value.remove_prefix(1);
        while (!value.empty() && is_blank(value.back())) value.remove_suffix(1);
        // Repeated names are all kept, so declared_body_length() can count a second Content-Length
        // and return nullopt.
        headers.emplace(std::string(line.substr(0, colon)), std::string(value));
    }
    return headers;
}

std::string first_header_value(const httplib::Request& req, const std::string& name) {
    const auto [first, last] = req.headers.equal_range(name);
    return first == last ? std::string() : first->second;
}

}  // namespace webui
