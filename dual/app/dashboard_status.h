#pragma once

#include "dashboard/dashboard.h"

class NdiReceiver;

// The program's dashboard messages and status files, sent on the dashboard
// FIFO while the program runs; a message waiting for a reader gives up once
// the program stops.

// Fills the sixteen message prefixes of the four holders; before any message.
void set_dashboard_prefixes();

// The six format messages of one decoder for a video format code.
void updateWebUIStatus(int format, Decode_info* info, NdiReceiver* rx);
// The connection-state and bit-rate messages of one decoder.
void updateconnectionStatus(Decode_info_2* info, NdiReceiver* rx);
// Rewrite the status file of decoder 1 or 2.
void write_decode_status_file();
void write_decode2_status_file();
