#pragma once

#include <atomic>

#include "NdiReceiver.h"
#include "dashboard/dashboard.h"
#include "dual/hw/lt8618.h"
#include "dual/hw/quillon_audio_setting.h"
#include "dual/hw/vd_settings.h"

// Objects and flags of the dual-output program shared by its main loop and
// its per-decoder poll steps. All of it is used on the main thread only,
// except main_exit_loop, which the signal handler sets.
extern std::atomic<bool> main_exit_loop;
extern bool enable_decode;
extern bool enable_decode2;

extern vd_settings m_vd_settings;
extern Decode_info objDecodeObj_0;    // format messages, decoder 1
extern Decode_info objDecodeObj_1;    // format messages, decoder 2
extern Decode_info_2 objDecodeObj_2;  // connection messages, decoder 1
extern Decode_info_2 objDecodeObj_3;  // connection messages, decoder 2
extern NdiReceiver m_NdiReceiver;
extern NdiReceiver m_NdiReceiver2;
extern lt8618 m_lt8618;
extern lt8618 m_lt86182;
extern quillon_audio_setting m_quillon_audio_setting;

// Stops both decoders that run, before the shared pixel clock changes.
void stop_decoders();
