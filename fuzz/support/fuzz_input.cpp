/*
 * Cuts a fuzz input into text parts or binary fields, places parts as files under one temporary
 * root and gives the targets reference text conversions to compare with. Short input is no error:
 * absent parts come back empty and absent fields zero. split and FieldReader::rest return views,
 * so the caller's bytes must outlive them, while parts returns copies.
 */
#include "fuzz_input.h"

#include <locale.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cwchar>

namespace fuzz {

std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> out;
    size_t pos = 0;
    // Stops one short of count, so later separators stay in the last part: with count 2, parts a,
    // b and c yield "a" and "b\n%%\nc".
    while (out.size() + 1 < count) {
        const size_t cut = text.find(kPartSeparator, pos);
        if (cut == std::string_view::npos) break;
        out.emplace_back(text.substr(pos, cut - pos));
        pos = cut + kPartSeparator.size();
    }
    out.emplace_back(text.substr(std::min(pos, text.size())));
    out.resize(count);
    return out;
}

std::vector<std::string> write_files(const uint8_t* data, size_t size,
                                     const std::vector<std::string>& paths) {
    std::vector<std::string> contents = parts(data, size, paths.size());
    // parts returns exactly one entry per path, so contents[k] exists even for short input.
    for (size_t k = 0; k < paths.size(); ++k) root().write(paths[k], contents[k]);
    return contents;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> out;
    // Empty pieces are kept: "a,,b" gives "a", "" and "b", and empty text gives one empty piece.
    for (size_t start = 0;;) {
        const size_t end = text.find(separator, start);
        out.push_back(text.substr(start, end == text.npos ? text.npos : end - start));
        if (end == text.npos) return out;
        start = end + 1;
    }
}

// The position stops at the end, which rest() relies on for its subtraction.
uint8_t FieldReader::u8() { return pos_ < size_ ? data_[pos_++] : 0; }

uint32_t FieldReader::u32() {
    uint32_t v = 0;
    // An input ending after 01 02 reads as 0x0201.
    for (int shift = 0; shift < 32; shift += 8) v |= static_cast<uint32_t>(u8()) << shift;
    return v;
}

// Takes nothing, so a second call returns the same bytes.
std::string_view FieldReader::rest() const {
    return {reinterpret_cast<const char*>(data_) + pos_, size_ - pos_};
}

std::string percent_encoded(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : text) {
        // std::isalnum is undefined for negative values, which a plain char of 0x80 or more may
        // be.
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

testing_support::TempRoot& root() {
    static testing_support::TempRoot r;
    return r;
}

std::string valid_utf8(std::string_view text) {
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    if (utf8 == locale_t{}) fail("the C.UTF-8 locale exists", __FILE__, __LINE__);
    // Switches this thread only; the previous locale is put back before returning.
    const locale_t previous = uselocale(utf8);
    std::string out;
    for (size_t i = 0; i < text.size();) {
        // A fresh state each time, so a broken sequence cannot affect the next decode.
        std::mbstate_t state{};
        wchar_t wc = 0;
        // Errors come back as (size_t)-1 or -2, larger than the bytes left, which is how the
        // second branch catches them.
        const size_t used = std::mbrtowc(&wc, text.data() + i, text.size() - i, &state);
        if (used == 0) {  // the zero byte
            out.push_back('\0');
            ++i;
        } else if (used > text.size() - i || static_cast<uint32_t>(wc) > 0x10FFFF) {
            // Invalid or cut short; the C library also takes values past U+10FFFF.
            out += "\xEF\xBF\xBD";
            // Steps one byte, not the whole sequence: a trailing E2 82 becomes two replacement
            // characters.
            ++i;
        } else {
            out.append(text.substr(i, used));
            i += used;
        }
    }
    uselocale(previous);
    return out;
}

void fail(const char* property, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, property);
    std::abort();
}

}  // namespace fuzz
