/*
 * Connects the two decoders to the dashboard functions. The message prefixes are filled in once
 * for four holders, two per decoder; after that a sender passes a holder and its receiver to the
 * one shared pipe. Status files take another path: they are written by name straight from the
 * global receivers, without holder or pipe.
 */
#include "dashboard_status.h"

#include "dual/app/app_state.h"

namespace {

const dashboard::pipe& dashboard_out() {
    // Constructed on the first call and reused after that, so both decoders send through the same
    // object.
    static const dashboard::pipe out(dashboard::kPipePath, main_exit_loop);
    return out;
}

void set_prefixes(Decode_info& info, const char* input, const char* resolution,
                  const char* frame_rate, const char* sampling, const char* channels,
                  const char* sample_rate) {
    info.vid_input_prefix = dashboard::message_prefix(input);
    info.vid_res_prefix = dashboard::message_prefix(resolution);
    info.vid_fr_prefix = dashboard::message_prefix(frame_rate);
    info.vid_sra_prefix = dashboard::message_prefix(sampling);
    info.aud_ch_prefix = dashboard::message_prefix(channels);
    info.aud_sr_prefix = dashboard::message_prefix(sample_rate);
}

void set_prefixes(Decode_info_2& info, const char* connection, const char* bit_rate) {
    info.cp_prefix = dashboard::message_prefix(connection);
    info.avbr_prefix = dashboard::message_prefix(bit_rate);
}

}  // namespace

void set_dashboard_prefixes() {
    set_prefixes(objDecodeObj_0, "dashboard_vid_input1", "vid_res", "vid_fr", "vid_sra", "aud_ch",
                 "aud_sr");
    set_prefixes(objDecodeObj_1, "dashboard_vid_input2", "vid_res_two", "vid_fr_two", "vid_sra_two",
                 "aud_ch_two", "aud_sr_two");
    // The digit is not the decoder number: decoder 1 uses cp2 and decoder 2 uses cp4.
    set_prefixes(objDecodeObj_2, "cp2", "avbr");
    set_prefixes(objDecodeObj_3, "cp4", "avbr_two");
}

// The caller must pass the holder and receiver of the same decoder, as nothing here checks the
// pairing.
void updateWebUIStatus(int format, Decode_info* info, NdiReceiver* rx) {
    dashboard::send_format_messages(dashboard_out(), format, *info, *rx);
}

void updateconnectionStatus(Decode_info_2* info, NdiReceiver* rx) {
    dashboard::send_connection_messages(dashboard_out(), *info, *rx);
}

void write_decode_status_file() {
    dashboard::write_status_file("/etc/quillon-dec1-status.json", m_NdiReceiver);
}

void write_decode2_status_file() {
    dashboard::write_status_file("/etc/quillon-dec2-status.json", m_NdiReceiver2);
}
