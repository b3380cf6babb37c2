#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Members of a flat JSON object whose values are all strings, in file order,
// with escapes decoded. Nullopt when the text is not such an object.
std::optional<std::vector<std::pair<std::string, std::string>>> parse_flat_json_object(
    std::string_view text);
