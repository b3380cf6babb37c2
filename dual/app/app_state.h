#pragma once

#include <atomic>

#include "NdiReceiver.h"
#include "lt8618.h"
#include "vd_settings.h"

// Objects and flags of the dual-output program shared by its main loop and
// its per-decoder poll steps. All of it is used on the main thread only,
// except main_exit_loop, which the signal handler sets.
extern std::atomic<bool> main_exit_loop;
extern bool enable_decode;
extern bool enable_decode2;

extern vd_settings m_vd_settings;
extern NdiReceiver m_NdiReceiver;
extern NdiReceiver m_NdiReceiver2;
extern lt8618 m_lt8618;
extern lt8618 m_lt86182;

// Stops both decoders that run, before the shared pixel clock changes.
void stop_decoders();
