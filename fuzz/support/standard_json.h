#pragma once

// Flat JSON objects of strings as a standard parser (nlohmann) reads them: the
// independent reading the targets hold the programs' own readers to.

#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace fuzz {

struct StandardObject {
    nlohmann::json members;
    std::map<std::string, int> times_named;  // a standard parser keeps the last
};

// The object, or nullopt when the text is no JSON object whose members are
// all strings. A standard parser also skips a byte order mark, which no writer
// of these files puts, and ends its input at a zero byte: such texts give
// nullopt too.
std::optional<StandardObject> standard_string_object(std::string_view text);

}  // namespace fuzz
