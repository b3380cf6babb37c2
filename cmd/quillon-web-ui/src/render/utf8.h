#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "json_text/utf8.h"

namespace webui {

// Upper case by the Unicode simple case mapping; invalid bytes become U+FFFD.
std::string to_upper_utf8(std::string_view text);

}  // namespace webui
