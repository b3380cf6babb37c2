#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// UTF-8 decoding and encoding for text that comes from outside (source names,
// browser input): every byte that starts no valid sequence stands alone.
namespace utf8 {

inline constexpr char32_t kReplacementChar = 0xFFFD;

struct DecodedRune {
    char32_t rune;     // kReplacementChar for a byte that starts no valid sequence
    std::size_t size;  // bytes consumed, 1 for an invalid byte
};

// Decodes the UTF-8 sequence at text[pos]. Overlong forms, surrogates and
// values above U+10FFFF are invalid and consume one byte, so every invalid byte
// turns into its own replacement character.
DecodedRune decode_rune(std::string_view text, std::size_t pos);

// Whether the sequence at text[pos] is valid (a decoded U+FFFD may be genuine).
inline bool is_valid(const DecodedRune& r) { return !(r.rune == kReplacementChar && r.size == 1); }

void append_utf8(std::string& out, char32_t rune);

}  // namespace utf8
