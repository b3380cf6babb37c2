// The JSON text escaper and reader and the UTF-8 decoder, on any bytes.
//
// Input: the text to escape; it is also read as the body of a string.

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "json_text/json_text.h"
#include "json_text/utf8.h"

namespace {

void check_escape_round_trip(std::string_view text, bool html_safe) {
    const std::string escaped = json_text::escape(text, html_safe);
    for (const char c : escaped) {
        FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20);
        if (html_safe) FUZZ_CHECK(c != '<' && c != '>' && c != '&');
    }
    // The escaped text closes its string only at the quote put after it.
    const std::string quoted = escaped + "\"tail";
    const json_text::StringToken back = json_text::read_string(quoted, 0);
    FUZZ_CHECK(back.closed && back.strict);
    FUZZ_CHECK(back.end == escaped.size() + 1);
    FUZZ_CHECK(back.value == fuzz::valid_utf8(text));
    // A standard parser reads the same string from it.
    const nlohmann::json standard = nlohmann::json::parse('"' + escaped + '"', nullptr, false);
    FUZZ_CHECK(standard.is_string() && standard.get<std::string>() == back.value);
}

// Every byte either starts the valid sequence the C library decodes too, or
// stands alone as U+FFFD; encoding the runes again gives the valid text back.
void check_decoder(std::string_view text) {
    std::string encoded;
    for (size_t pos = 0; pos < text.size();) {
        const utf8::DecodedRune r = utf8::decode_rune(text, pos);
        FUZZ_CHECK(r.size >= 1 && r.size <= 4 && pos + r.size <= text.size());
        FUZZ_CHECK(r.rune <= 0x10FFFF && !(r.rune >= 0xD800 && r.rune <= 0xDFFF));
        utf8::append_utf8(encoded, r.rune);
        pos += r.size;
    }
    FUZZ_CHECK(encoded == fuzz::valid_utf8(text));
}

void check_reader(std::string_view text) {
    const json_text::StringToken token = json_text::read_string(text, 0);
    FUZZ_CHECK(token.end <= text.size());
    if (token.closed) FUZZ_CHECK(token.end > 0 && text[token.end - 1] == '"');
    // What a strict read gave comes back through the escaper unchanged, as
    // long as it is valid UTF-8 (the reader passes raw bytes through).
    if (token.closed && token.strict && fuzz::valid_utf8(token.value) == token.value) {
        const std::string again = json_text::escape(token.value) + '"';
        FUZZ_CHECK(json_text::read_string(again, 0).value == token.value);
        // And a standard parser reads a strict string as the reader did.
        const nlohmann::json standard =
            nlohmann::json::parse('"' + std::string(text.substr(0, token.end)), nullptr, false);
        FUZZ_CHECK(standard.is_string() && standard.get<std::string>() == token.value);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    check_escape_round_trip(text, false);
    check_escape_round_trip(text, true);
    check_decoder(text);
    check_reader(text);
    return 0;
}
