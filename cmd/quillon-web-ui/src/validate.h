#pragma once

#include <string_view>

namespace webui {

// Four decimal numbers 0-255 joined by ".", the whole text and nothing else.
// Leading zeros are refused: some tools read them as octal.
bool is_dotted_ipv4(std::string_view text);

// An optional sign and at least one decimal digit, the whole text.
bool is_decimal_integer(std::string_view text);

// A DNS label: 1 to 63 letters, digits and "-", not beginning or ending with "-".
bool is_dns_label(std::string_view text);

}  // namespace webui
