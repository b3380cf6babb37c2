/*
 * Parses the text once and counts top-level keys on the way, since the finished object no longer
 * shows duplicates.
 */
#include "standard_json.h"

namespace fuzz {

std::optional<StandardObject> standard_string_object(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != text.npos) return std::nullopt;
    StandardObject object;
    const auto count_keys = [&](int depth, nlohmann::json::parse_event_t event,
                                nlohmann::json& parsed) {
        // The outermost object's keys come at depth 1: {"a":"x","a":"y"} counts a twice.
        if (event == nlohmann::json::parse_event_t::key && depth == 1)
            ++object.times_named[parsed.get<std::string>()];
        return true;
    };
    object.members = nlohmann::json::parse(text, count_keys, false);
    // With exceptions off, a syntax error comes back as a discarded value.
    if (object.members.is_discarded() || !object.members.is_object()) return std::nullopt;
    for (const auto& member : object.members.items())
        if (!member.value().is_string()) return std::nullopt;
    return object;
}

}  // namespace fuzz
