// The decoder's dashboard messages and status file, with this program's keys
// and file.

#include "dashboard/dashboard.h"
#include "lumo/src/app/app_state.h"

namespace {

// Entries are matched by position, not by key, so their order has to stay that of Decode_info.
const Decode_info kFormatPrefixes{
    dashboard::message_prefix("dashboard_vid_input"),
    dashboard::message_prefix("vid_res"),
    dashboard::message_prefix("vid_fr"),
    dashboard::message_prefix("vid_sra"),
    dashboard::message_prefix("aud_ch"),
    dashboard::message_prefix("aud_sr"),
};
const Decode_info_2 kConnectionPrefixes{dashboard::message_prefix("cp2"),
                                        dashboard::message_prefix("avbr")};
constexpr const char* kStatusFile = "/etc/quillon-dec-src1-status.json";

// Constructed on the first call, which main makes after SIGPIPE is ignored; later calls reuse the
// same object.
const dashboard::pipe& dashboard_pipe() {
    static const dashboard::pipe out(dashboard::kPipePath, main_exit_loop);
    return out;
}

}  // namespace

// Sends the global vid_format, which supervision::pass refreshes; main's call before the first
// pass therefore reports code 0.
void updateWebUIStatus() {
    dashboard::send_format_messages(dashboard_pipe(), vid_format, kFormatPrefixes, m_NdiReceiver);
}

void updateconnectionStatus() {
    dashboard::send_connection_messages(dashboard_pipe(), kConnectionPrefixes, m_NdiReceiver);
}

// Runs once per main loop pass, after the one-second sleep.
void write_decode_status_file() { dashboard::write_status_file(kStatusFile, m_NdiReceiver); }
