#pragma once

#include <atomic>

#include "NdiReceiver.h"

// Objects and flags of the dual-output program shared by its main loop and
// its per-decoder poll steps. All of it is used on the main thread only,
// except main_exit_loop, which the signal handler sets.
extern std::atomic<bool> main_exit_loop;
extern bool enable_decode;
extern bool enable_decode2;

extern NdiReceiver m_NdiReceiver;
extern NdiReceiver m_NdiReceiver2;

// Stops both decoders that run, before the shared pixel clock changes.
void stop_decoders();
