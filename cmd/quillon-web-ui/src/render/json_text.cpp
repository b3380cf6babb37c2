/*
 * Settings files and page data get their JSON here, each string passing through one escape
 * routine.
 */
#include "render/json_text.h"

#include "json_text/json_text.h"

namespace webui {

std::string json_quote(std::string_view text) {
    return "\"" + json_text::escape(text, /*html_safe=*/true) + "\"";
}

std::string flat_json(const std::map<std::string, std::string>& members) {
    std::string out = "{";
    for (const auto& [key, value] : members) {
        // A length of 1 is the brace alone, so no comma comes first.
        if (out.size() > 1) out.push_back(',');
        out += json_quote(key);
        out.push_back(':');
        out += json_quote(value);
    }
    out.push_back('}');
    return out;
}

}  // namespace webui
