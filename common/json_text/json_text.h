#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text inside JSON string quotes. Source names, addresses and settings values
// come from the network or from a browser; writing them escaped and reading
// them back unescaped keeps any byte from closing a string early or adding
// members of its own.
namespace json_text {

// The body of a JSON string for text: quote, backslash and control characters
// escaped, each byte that is not valid UTF-8 written as \ufffd. html_safe also
// escapes "<", ">", "&", U+2028 and U+2029, so the text can stand in a page.
std::string escape(std::string_view text, bool html_safe = false);

struct StringToken {
    std::string value;  // the unescaped text
    size_t end;         // index just past the closing quote, or text.size()
    bool closed;        // a closing quote was found
    bool strict;        // no malformed escape, lone surrogate or raw control character
};

// Reads the body of a JSON string that starts at pos (just after its opening
// quote) up to the first quote that is not escaped, undoing the escapes. A
// malformed escape is kept as it stands (a lone surrogate becomes U+FFFD) and
// an unclosed string runs to the end; strict tells whether any of that, or a
// raw control character, was met.
StringToken read_string(std::string_view text, size_t pos);

}  // namespace json_text
