/*
 * Cuts a text into back-to-back JSON objects by counting braces and has the JSON library accept
 * each piece. A space between objects, an unclosed brace or a piece that is not JSON gives the
 * whole text back as one message.
 */
#include "message_split.h"

#include <cstddef>
#include <nlohmann/json.hpp>

namespace {

// Where the JSON object that opens at text[start] ends (one past its closing
// brace), or npos when it does not close.
std::size_t object_end(const std::string& text, std::size_t start) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            // The character after a backslash is skipped, so the escaped quote in {"cp2":"a}{\"b"}
            // does not end the string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

}  // namespace

std::vector<std::string> split_messages(const std::string& text) {
    std::vector<std::string> parts;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text[start] == '{' ? object_end(text, start) : std::string::npos;
        if (end == std::string::npos) return {text};
        parts.push_back(text.substr(start, end - start));
        if (!nlohmann::json::accept(parts.back())) return {text};
        start = end;
    }
    // Empty text comes back as one empty message.
    return parts.empty() ? std::vector<std::string>{text} : parts;
}
