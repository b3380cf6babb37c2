/*
 * Cuts a key's value out by text search, so the JSON around it is never checked.
 */
#include "key_setting.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace fuzz {

Setting setting_in(std::string_view text, std::string_view key) {
    Setting s;
    const size_t at = text.find(key);
    if (at == text.npos) return s;
    s.found = true;
    // In {"ab":"x"} the key ab is at 2, so its value starts at 2 + 2 + 3 = 7.
    const size_t start = at + key.size() + 3;
    if (start > text.size()) return s;
    size_t end = start;
    while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
    // A final backslash steps end one past the text.
    const std::string body(text.substr(start, std::min(end, text.size()) - start));
    if (body.find('\\') == body.npos) {
        s.value = body;
        return s;
    }
    const nlohmann::json decoded = nlohmann::json::parse('"' + body + '"', nullptr, false);
    s.known = decoded.is_string();
    if (s.known) s.value = decoded.get<std::string>();
    return s;
}

}  // namespace fuzz
