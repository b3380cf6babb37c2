/*
 * Chooses which of two NDI sources is decoded and moves between them. decode_source_management()
 * resolves both names, creates the receivers, starts decoding and then repeats source_pass() until
 * it is told to stop. A pass rereads the name files, handles at most one changed source, and
 * otherwise counts towards a return to the main source. The names last acted on are kept in the
 * m_sLastReq members, and decoding is stopped before the receiver it runs on is changed.
 */
#include <cstdio>

#include "NdiReceiver.h"

namespace {

constexpr const char* kRxSettingsFile = "/etc/quillon-ndinet-rx-settings.json";
// The switch back to the main source happens on the 29th counted second.
constexpr int kSwitchBackCount = 28;

// "None" is the finder's word for no source; it never names a failover source.
bool names_failover_source(const std::string& name) { return !name.empty() && name != "None"; }

}  // namespace

void NdiReceiver::rebuild_rx_settings() {
    get_ndi_rx_settings(kRxSettingsFile, m_sQLNdiRxSettings);
}

// The callers stop the decode threads first; this only picks the main receiver, clears the
// secondary flag and starts new threads.
void NdiReceiver::restart_decoding_on_main() {
    m_pRunningNDI_recv = m_pMainNDI_recv.load();
    m_bRunningSecSource = false;
    std::puts("Start Decode");
    create_decode_threads();
}

void NdiReceiver::decode_source_management() {
    int nSwitchBackToMainSourceCount = 0;

    std::string name = m_sMainSrcName;
    if (!get_source_data(m_sMainSrcNameFileName, name)) name = "None";
    set_source_text(m_sMainSrcName, name);
    std::string address;
    if (!GetSourceURLAddress(m_sMainSrcName, address))
        std::printf("GetSourceURLAddress is failed for ndi name %s\n", m_sMainSrcName.c_str());
    set_source_text(m_sMainSrcIp, address);

    bool present = true;
    name = m_sSecSrcName;
    // The lookup is skipped when the name cannot be read, which leaves the earlier address; a
    // failed lookup sets it to "None". Either way the secondary counts as not present.
    address = m_sSecSrcIp;
    if (!get_source_data(m_sSecSrcNameFileName, name) || !GetSourceURLAddress(name, address))
        present = false;
    m_bSecSourcePresent = present && names_failover_source(name);
    set_source_text(m_sSecSrcName, name);
    set_source_text(m_sSecSrcIp, address);

    std::printf("Main SourceName %s\n", m_sMainSrcName.c_str());
    std::printf("Main SourceIp %s\n", m_sMainSrcIp.c_str());
    std::printf("Secondary SourceName %s\n", m_sSecSrcName.c_str());
    std::printf("Secondary SourceIp %s\n", m_sSecSrcIp.c_str());
    // source_pass() compares with these, so the first pass does not take the starting names for a
    // change and restart decoding.
    m_sLastReqMainSourceName = m_sMainSrcName;
    m_sLastReqMainSourceIp = m_sMainSrcIp;
    m_sLastReqSecSourceName = m_sSecSrcName;
    m_sLastReqSecSourceIp = m_sSecSrcIp;

    // The settings are rebuilt before a receiver is created, here and in source_pass(); a
    // reconnect goes without.
    rebuild_rx_settings();
    create_main_ndi_recv();
    create_sec_ndi_recv();
    // Remembered so that a main host that does not answer ping now is not kept from a later switch
    // back by failing pings.
    m_bMainSrcPingSupported = CheckSourcePresence(m_sMainSrcIp);
    m_bSecSrcPingSupported = CheckSourcePresence(m_sSecSrcIp);

    m_bRunningSecSource = false;
    // The main receiver wins when both exist; with neither, the decode threads are started all the
    // same.
    if (m_pMainNDI_recv != nullptr) {
        std::puts(" Primary  source is  connected. ");
        m_pRunningNDI_recv = m_pMainNDI_recv.load();
    } else if (m_pSecNDI_recv != nullptr) {
        std::puts(" secondary source is  connected. ");
        m_pRunningNDI_recv = m_pSecNDI_recv.load();
        m_bRunningSecSource = true;
    } else {
        std::puts(" Primary and secondary sources are not connected. ");
    }
    std::puts("Start Decode");
    create_decode_threads();

    for (;;) {
        source_pass(nSwitchBackToMainSourceCount);
        source_pass_pause();
        // The flag is read after the pass, so at least one pass runs, and sec_time is set even
        // after the last.
        const bool keep_running = decode_source_management_running;
        sec_time = true;
        if (!keep_running) break;
    }

    std::puts("Stop Decode");
    distroy_decode_threads();
    std::puts("disconnect_to_all_ndi_recv");
    disconnect_all_recv();
}

void NdiReceiver::source_pass(int& nSwitchBackToMainSourceCount) {
    std::string name = m_sMainSrcName;
    if (get_source_data(m_sMainSrcNameFileName, name)) {
        set_source_text(m_sMainSrcName, name);
    } else {
        // A name that cannot be read becomes "None". That counts as a change once: decoding
        // restarts, and later passes find "None" already recorded.
        set_source_text(m_sMainSrcName, "None");
        set_source_text(m_sMainSrcIp, "None");
    }

    if (m_sMainSrcName != m_sLastReqMainSourceName) {
        std::string address;
        if (!GetSourceURLAddress(m_sMainSrcName, address)) std::puts("Main Source URL not found  ");
        set_source_text(m_sMainSrcIp, address);
        std::printf("Main Source changed to %s %s\n", m_sMainSrcName.c_str(), m_sMainSrcIp.c_str());
        std::puts("Stop Decode");
        distroy_decode_threads();
        if (m_pMainNDI_recv != nullptr) {
            reconnect_main_ndi_recv();
            m_bMainSrcPingSupported = CheckSourcePresence(m_sMainSrcIp);
        } else {
            rebuild_rx_settings();
            create_main_ndi_recv();
        }
        restart_decoding_on_main();
        // Recorded only after the switch is done; the return then leaves a changed secondary to
        // the next pass.
        m_sLastReqMainSourceName = m_sMainSrcName;
        m_sLastReqMainSourceIp = m_sMainSrcIp;
        return;
    }

    name = m_sSecSrcName;
    if (get_source_data(m_sSecSrcNameFileName, name)) {
        set_source_text(m_sSecSrcName, name);
    } else {
        set_source_text(m_sSecSrcName, "None");
        set_source_text(m_sSecSrcIp, "None");
        m_bSecSourcePresent = false;
    }

    if (m_sSecSrcName != m_sLastReqSecSourceName) {
        std::string address;
        if (!GetSourceURLAddress(m_sSecSrcName, address))
            std::printf("GetSourceURLAddress is failed for ndi name %s\n", m_sSecSrcName.c_str());
        set_source_text(m_sSecSrcIp, address);
        m_bSecSourcePresent = names_failover_source(m_sSecSrcName);
        std::printf("Secondary Source changed to %s %s\n", m_sSecSrcName.c_str(),
                    m_sSecSrcIp.c_str());
        // Decoding has to stop only when it runs on the secondary receiver; otherwise that
        // receiver is exchanged while decoding goes on.
        if (m_bRunningSecSource) {
            std::puts("Stop Decode");
            distroy_decode_threads();
            if (m_pSecNDI_recv != nullptr) {
                reconnect_sec_ndi_recv();
                m_bSecSrcPingSupported = CheckSourcePresence(m_sSecSrcIp);
            } else {
                rebuild_rx_settings();
                create_sec_ndi_recv();
            }
            restart_decoding_on_main();
        } else {
            if (m_pSecNDI_recv != nullptr) {
                reconnect_sec_ndi_recv();
            } else {
                rebuild_rx_settings();
                create_sec_ndi_recv();
            }
            m_bSecSrcPingSupported = CheckSourcePresence(m_sSecSrcIp);
        }
        m_sLastReqSecSourceName = m_sSecSrcName;
        m_sLastReqSecSourceIp = m_sSecSrcIp;
        return;
    }

    // What is left is the way back from a running secondary, and that needs a main receiver.
    if (!m_bRunningSecSource || m_pMainNDI_recv == nullptr) return;
    std::string address;
    // The name is unchanged but its address may not be, so it is looked up again on each of these
    // passes.
    GetSourceURLAddress(m_sMainSrcName, address);
    set_source_text(m_sMainSrcIp, address);
    if (m_bMainSrcPingSupported && !CheckSourcePresence(m_sMainSrcIp)) {
        nSwitchBackToMainSourceCount = 0;
        return;
    }
    const int nConnect = NDIlib_recv_get_no_connections(m_pMainNDI_recv);
    if (nConnect == 0) return;
    // The count goes from 0 to 28 over 28 good passes and the 29th switches. A failed ping starts
    // it over, while a pass without connections leaves it as it is.
    if (nSwitchBackToMainSourceCount < kSwitchBackCount) {
        ++nSwitchBackToMainSourceCount;
        return;
    }
    std::printf(" Main source connect count is %d, switching back to main source\n", nConnect);
    std::puts("Stop Decode");
    distroy_decode_threads();
    restart_decoding_on_main();
    nSwitchBackToMainSourceCount = 0;
}
