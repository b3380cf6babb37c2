// The flat JSON object reader (the finder's list as the decoders read it).
//
// Input: the text of one object.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "flat_json.h"
#include "fuzz_input.h"
#include "json_text/json_text.h"
#include "standard_json.h"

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto members = parse_flat_json_object(text);
    const auto standard = fuzz::standard_string_object(text);
    // Whatever is a valid object of strings is read, with every member and
    // the value each has (where the key is named once).
    if (standard) {
        FUZZ_CHECK(members.has_value());
        for (const auto& [key, value] : *members) {
            FUZZ_CHECK(standard->members.contains(key));
            if (standard->times_named.at(key) == 1) FUZZ_CHECK(standard->members[key] == value);
        }
        for (const auto& member : standard->members.items()) {
            bool found = false;
            for (const auto& [key, value] : *members) found = found || key == member.key();
            FUZZ_CHECK(found);
        }
    }
    // And nothing else: the reader takes no text a standard parser refuses,
    // but for bytes that are not UTF-8, which it passes on as they are.
    if (members && fuzz::valid_utf8(text) == text) FUZZ_CHECK(standard.has_value());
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
