#pragma once

#include <atomic>

#include "NdiReceiver.h"
#include "lumo/src/hw/lt8618.h"
#include "visca.h"

// Objects and flags of lumo_4k_dec_app shared by its main loop, its LED thread
// and its status reporting.
extern std::atomic<bool> main_exit_loop;       // set by SIGINT
extern std::atomic<bool> glow_thread_running;  // the LED thread keeps running
extern int vid_format;                         // the engine's code as read this pass

extern lt8618 m_lt8618;
extern visca m_visca;
extern NdiReceiver m_NdiReceiver;

// The LED thread's body.
void glow();

// Status reporting of the single decoder (main thread only).
void updateWebUIStatus();
void updateconnectionStatus();
void write_decode_status_file();
