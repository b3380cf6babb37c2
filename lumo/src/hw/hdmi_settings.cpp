// The HDMI output settings file: one JSON object whose six values are taken by
// position, their keys ignored.

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

#include "lumo/src/hw/lt8618.h"
#include "platform/physmem.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace {

constexpr const char* kSettingsFile = "/etc/quillon-vd-hdmi1-settings.json";
constexpr std::size_t kValueLength = 49;
constexpr int kValues = 6;

enum value_position { dec_ajin, dec_ajout, dec_ajoutsel, dec_ss, dec_glmode, dec_cs };

// The first whitespace-free word of the file without its quotes and braces.
std::string settings_word() {
    std::string word =
        small_file::read_first_word(platform::root_path(kSettingsFile), small_file::kSettingsLimit);
    std::erase_if(word, [](char c) { return c == '"' || c == '{' || c == '}'; });
    return word;
}

// Value i (0-4) lies between the (i+1)-th colon and the (i+1)-th comma, the
// last one after the sixth colon; a separator that is missing leaves its
// value empty.
std::array<std::string, kValues> split_values(const std::string& word) {
    std::array<std::string, kValues> values;
    size_t colon = std::string::npos, comma = std::string::npos;
    for (int i = 0; i < kValues; ++i) {
        colon = word.find(':', colon == std::string::npos ? 0 : colon + 1);
        if (colon == std::string::npos) break;
        if (i < kValues - 1) {
            comma = word.find(',', comma == std::string::npos ? 0 : comma + 1);
            if (comma == std::string::npos) break;
            if (comma > colon) values[i] = word.substr(colon + 1, comma - colon - 1);
        } else {
            values[i] = word.substr(colon + 1);
        }
        values[i].resize(std::min(values[i].size(), kValueLength));
    }
    return values;
}

// Base-10 text to integer; no digits give 0. Far beyond any percentage the
// value is held at a bound, so the gain arithmetic cannot overflow.
double percent(const std::string& text) {
    constexpr long kBound = 1000000;
    return static_cast<double>(std::clamp(std::strtol(text.c_str(), nullptr, 10), -kBound, kBound));
}

}  // namespace

void lt8618::get_webUI(bool& bGlowBasedonVDataReceive, int& nCaptureMode) {
    const std::array<std::string, kValues> v = split_values(settings_word());
    set_audin_gain(static_cast<int>(percent(v[dec_ajin]) * 1.2));
    set_audout_gain(static_cast<int>((percent(v[dec_ajout]) - 100) * -1.28));
    out_rgb = v[dec_cs] != "yuv";
    platform::reg_write(ajoutsel_ptr->data, v[dec_ajoutsel] == "ajoutseld" ? 0xFFFFFFFFu : 0u);
    bGlowBasedonVDataReceive = v[dec_glmode] != "0";
    nCaptureMode = v[dec_ss] == "delfbd" ? 1 : v[dec_ss] == "delfbf" ? 0 : 2;
}
