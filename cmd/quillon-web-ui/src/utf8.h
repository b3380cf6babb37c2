#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace webui {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
    char32_t rune;     // kReplacementChar for a byte that starts no valid sequence
    std::size_t size;  // bytes consumed, 1 for an invalid byte
};

// Decodes the UTF-8 sequence at text[pos]. Overlong forms, surrogates and
// values above U+10FFFF are invalid and consume one byte, so every invalid byte
// turns into its own replacement character.
DecodedRune decode_rune(std::string_view text, std::size_t pos);

void append_utf8(std::string& out, char32_t rune);

// Upper case by the Unicode simple case mapping; invalid bytes become U+FFFD.
std::string to_upper_utf8(std::string_view text);

}  // namespace webui
