#include "render/utf8.h"

#include <locale.h>
#include <wctype.h>

namespace webui {

std::string to_upper_utf8(std::string_view text) {
    // The C.UTF-8 locale carries the Unicode case tables whatever the
    // process's own locale is.
    static const locale_t utf8_locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t{});
    std::string out;
    for (std::size_t pos = 0; pos < text.size();) {
        const utf8::DecodedRune r = utf8::decode_rune(text, pos);
        pos += r.size;
        char32_t upper = r.rune;
        if (utf8_locale != locale_t{})
            upper = static_cast<char32_t>(towupper_l(static_cast<wint_t>(r.rune), utf8_locale));
        else if (r.rune < 0x80)
            upper = static_cast<char32_t>(towupper(static_cast<wint_t>(r.rune)));
        utf8::append_utf8(out, upper);
    }
    return out;
}

}  // namespace webui
