#pragma once

// An independent reading of a settings value as the key reader finds it: the
// first occurrence of the key's bare text anywhere, the value three characters
// past it up to the first quote not escaped (or the end).

#include <string>
#include <string_view>

namespace fuzz {

// Escapes are undone by a standard parser; known is false when that parser
// refuses them (what the reader makes of them is then not checked).
struct Setting {
    bool found = false;
    bool known = true;
    std::string value;
};

Setting setting_in(std::string_view text, std::string_view key);

}  // namespace fuzz
