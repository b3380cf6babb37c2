/*
 * Decides whether a word may go into a settings file, giving the first reason against it as a
 * phrase, or nullptr when there is none.
 */
#include "forms/settings_word.h"

#include "forms/validate.h"

namespace webui {

namespace {

// The finder's discovery switch, looked for anywhere in its settings file.
constexpr std::string_view kDiscoverySwitch = "NDIDisServEn";

bool holds(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

}  // namespace

const char* settings_word_refusal(std::string_view value, std::string_view key,
                                  const std::vector<std::string_view>& file_keys) {
    if (value.size() > kMaxSettingsWord) return "is longer than 64 bytes";
    if (has_control_character(value)) return "holds a control character";
    if (holds(value, "\"") || holds(value, "\\")) return "holds a quote or a backslash";
    // A match anywhere counts: with "mode" among the file's keys, the value "mode2" is refused
    // under every key but "mode" itself.
    for (const std::string_view other : file_keys)
        if (other != key && holds(value, other)) return "holds the name of another setting";
    // The bare switch word passes, but with one more letter at either end it is refused.
    if (holds(value, kDiscoverySwitch) && value != kDiscoverySwitch)
        return "holds the discovery switch word";
    return nullptr;
}

}  // namespace webui
