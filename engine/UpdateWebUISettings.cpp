/*
 * Reads mode words from the settings file into the receiver's fields, then starts or stops audio
 * to match; a key for which GetJsonString returns false leaves its field unchanged, while an
 * unlisted ScreenSaverMode word gives 1.
 */
#include <initializer_list>
#include <string>
#include <utility>

#include "NdiReceiver.h"
#include "json_settings.h"

namespace {

// The number a settings word stands for; words not listed give other.
int32_t word_value(const std::string& word,
                   std::initializer_list<std::pair<const char*, int32_t>> words, int32_t other) {
    for (const auto& [text, value] : words)
        if (word == text) return value;
    return other;
}

}  // namespace

void NdiReceiver::UpdateWebUISettings() {
    const char* file = m_pWebUISettingsFileName;
    std::string word;
    if (GetJsonString(file, "ScreenSaverMode", word))
        m_nScreenSaverMode = word_value(word, {{"BlackSS", 0}, {"CaptureSS", 2}}, 1);
    if (GetJsonString(file, "TallyMode", word))
        m_nTallyMode = word_value(word, {{"VideoMode", 2}, {"TallyOn", 1}}, 0);
    if (GetJsonString(file, "ColorSpace", word)) m_nColorSpace = word_value(word, {{"YUV", 0}}, 1);
    if (GetJsonString(file, "NDIAudio", word)) m_bNDIAudioEnable = (word == "NDIAudioEn");

    // Only a mismatch acts, so repeating the pass leaves running audio undisturbed, and a failed
    // start is tried again.
    if (m_bNDIAudioEnable && !audio_running) {
        start_audio();
    } else if (!m_bNDIAudioEnable && audio_running) {
        stop_audio();
    }
}
