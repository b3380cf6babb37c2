#include <cstdio>

#include "NdiReceiver.h"

// Used by the settings pass (dual-output) and by every start of decoding (4K).
void NdiReceiver::start_audio() {
    std::lock_guard lock(m_mtxAudioControl);
    if (runAudio_thread.joinable()) return;
    if (initialiseAudioDevice() != 0) return;  // audio_running stays clear: the next start retries
    audio_running = true;
    runAudio_thread = std::thread(&NdiReceiver::runAudio, this);
    if (!m_stProfile.audio_with_video) std::puts("audio thread activated");
}

// Used by the settings pass (dual-output) and by every stop of decoding.
void NdiReceiver::stop_audio() {
    std::lock_guard lock(m_mtxAudioControl);
    audio_running = false;
    if (runAudio_thread.joinable()) runAudio_thread.join();
    deinitialiseAudioDevice();
}
