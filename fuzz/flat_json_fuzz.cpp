// The flat JSON object reader (the finder's list as the decoders read it).
//
// Input: the text of one object.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "flat_json.h"
#include "fuzz_input.h"
#include "json_text/json_text.h"

namespace {

using Members = std::vector<std::pair<std::string, std::string>>;

std::string written(const Members& members) {
    std::string text = "{";
    for (const auto& [key, value] : members) {
        if (text.size() > 1) text += ',';
        text += '"' + json_text::escape(key) + "\":\"" + json_text::escape(value) + '"';
    }
    return text + '}';
}

// A standard parser's view: an object whose members are all strings.
// It also skips a byte order mark, which no writer of these files puts, and
// ends its input at a zero byte: such texts are left out.
std::optional<nlohmann::json> string_object(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF") || text.find('\0') != text.npos) return std::nullopt;
    nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    for (const auto& member : j.items())
        if (!member.value().is_string()) return std::nullopt;
    return j;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto members = parse_flat_json_object(text);
    const auto standard = string_object(text);
    // Whatever is a valid object of strings is read, with every member.
    if (standard) {
        FUZZ_CHECK(members.has_value());
        for (const auto& [key, value] : *members) {
            FUZZ_CHECK(standard->contains(key));
        }
        for (const auto& member : standard->items()) {
            bool found = false;
            for (const auto& [key, value] : *members) found = found || key == member.key();
            FUZZ_CHECK(found);
        }
    }
    if (!members) return 0;
    // What was read, written again with the escaper, reads back the same (as
    // valid UTF-8: the escaper writes nothing else).
    Members valid = *members;
    for (auto& [key, value] : valid) {
        key = fuzz::valid_utf8(key);
        value = fuzz::valid_utf8(value);
    }
    const auto again = parse_flat_json_object(written(*members));
    FUZZ_CHECK(again.has_value() && *again == valid);
    return 0;
}
