// Temporary: the audio part of the per-decoder settings pass, until the
// settings reader is in the tree. Weak, so the engine's own definition wins as
// soon as it exists.
#include <fstream>
#include <sstream>

#include "NdiReceiver.h"
#include "platform/root_path.h"

__attribute__((weak)) void NdiReceiver::UpdateWebUISettings() {
    std::ifstream in(platform::root_path(m_pWebUISettingsFileName));
    std::ostringstream text;
    text << in.rdbuf();
    const std::string settings = text.str();
    const size_t key = settings.find("\"NDIAudio\":\"");
    if (key != std::string::npos)
        m_bNDIAudioEnable = settings.compare(key + 12, 11, "NDIAudioEn\"") == 0;
    if (m_bNDIAudioEnable && !audio_running)
        start_audio();
    else if (!m_bNDIAudioEnable && audio_running)
        stop_audio();
}
