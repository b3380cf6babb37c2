#pragma once

#include <map>
#include <string>
#include <string_view>

namespace webui {

// The web UI's JSON text: a quoted string with the standard escapes, "<", ">"
// and "&" as \u003c, \u003e, \u0026, U+2028 and U+2029 escaped, and every byte
// that is not valid UTF-8 as \ufffd.
std::string json_quote(std::string_view text);

// A flat settings object: compact, keys in byte order, string members only.
std::string flat_json(const std::map<std::string, std::string>& members);

}  // namespace webui
