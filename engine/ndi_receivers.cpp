/*
 * Creates, redirects and destroys the NDI receivers for a main and a secondary source. The public
 * methods pick the handle, name and address of one of the two and pass them to shared helpers.
 * create_recv overwrites the handle it is given, so the old receiver has to be disconnected first,
 * as both create methods do. Each successful step leaves a status text, written under m_mtxStatus.
 */
#include <cstdio>

#include "NdiReceiver.h"

namespace {

// Decoding hands frames to the decoder still compressed.
NDIlib_recv_create_v3_t creation_record(const NDIlib_source_t& source) {
    NDIlib_recv_create_v3_t record{};
    record.source_to_connect_to = source;
    record.color_format = NDIlib_recv_color_format_compressed;
    record.bandwidth = static_cast<NDIlib_recv_bandwidth_e>(0x7fffffff);
    // Lets the library deliver separate fields, which update_frame_info_f0 and
    // update_frame_info_f1 take, besides progressive frames.
    record.allow_video_fields = true;
    record.p_ndi_recv_name = nullptr;
    return record;
}

// Only a host and a port can be a URL; anything else ("None", an empty text)
// would send the library to a place that does not exist.
bool is_host_and_port(const std::string& address) {
    const auto colon = address.rfind(':');
    // Refuses a missing colon, an empty host (":5960") and an empty port ("host:").
    if (colon == std::string::npos || colon == 0 || colon + 1 == address.size()) return false;
    for (auto i = colon + 1; i < address.size(); ++i)
        if (address[i] < '0' || address[i] > '9') return false;
    return true;
}

}  // namespace

// The library finds a source on the local network by its name; one outside
// the local /24 network is reached through its address.
const char* NdiReceiver::source_url(const std::string& address) {
    if (!m_bSubNetAvailable || !is_host_and_port(address)) return nullptr;
    // The pointer belongs to address, so the caller's string must stay unchanged until the library
    // call has returned.
    return IsIpInSameSubnet(address) ? nullptr : address.c_str();
}

void NdiReceiver::set_source_text(std::string& member, const std::string& value) {
    std::lock_guard lock(m_mtxStatus);
    member = value;
}

void NdiReceiver::set_connection_status(const char* text) {
    std::lock_guard lock(m_mtxStatus);
    // Without emptying the stream first, the new text would be added to the previous status.
    Contstat.str("");
    Contstat << text;
}

namespace {
constexpr const char* kMainConnect = "NDI SOURCE STATUS: Connect to Main NDI-RX";
constexpr const char* kSecConnect = "NDI SOURCE STATUS: Connect to Sec NDI-RX";
}  // namespace

bool NdiReceiver::create_recv(std::atomic<NDIlib_recv_instance_t>& recv, const std::string& name,
                              const std::string& address, const char* status) {
    NDIlib_source_t source{};
    source.p_ndi_name = name.c_str();
    source.p_url_address = source_url(address);
    const auto record = creation_record(source);
    // The settings text is handed over only here, so changed settings need a new receiver; a
    // reconnect does not apply them.
    recv = NDIlib_recv_create_v4(&record, m_sQLNdiRxSettings.c_str());
    // On failure the handle is already null and the status text stays as it was.
    if (recv.load() == nullptr) return false;
    set_connection_status(status);
    return true;
}

bool NdiReceiver::reconnect_recv(NDIlib_recv_instance_t recv, const std::string& name,
                                 const std::string& address, const char* status) {
    // Reconnecting needs an existing receiver; it does not create one.
    if (recv == nullptr) return false;
    NDIlib_source_t source{};
    source.p_ndi_name = name.c_str();
    source.p_url_address = source_url(address);
    // The call reports no result: returning true means the receiver was given the source, not that
    // the source answered.
    NDIlib_recv_connect(recv, &source);
    set_connection_status(status);
    return true;
}

void NdiReceiver::disconnect_recv(std::atomic<NDIlib_recv_instance_t>& recv, const char* status) {
    // Taking the handle and clearing it in one step means two simultaneous calls cannot destroy
    // the same receiver: the second gets null and returns.
    const NDIlib_recv_instance_t old = recv.exchange(nullptr);
    if (old == nullptr) return;
    NDIlib_recv_destroy(old);
    set_connection_status(status);
}

bool NdiReceiver::create_main_ndi_recv() {
    // Re-creating first destroys the old receiver, as its disconnect does.
    disconnect_main_recv();
    return create_recv(m_pMainNDI_recv, m_sMainSrcName, m_sMainSrcIp, kMainConnect);
}

bool NdiReceiver::create_sec_ndi_recv() {
    // The old receiver is gone even when creating the new one then fails.
    disconnect_sec_recv();
    return create_recv(m_pSecNDI_recv, m_sSecSrcName, m_sSecSrcIp, kSecConnect);
}

bool NdiReceiver::reconnect_main_ndi_recv() {
    return reconnect_recv(m_pMainNDI_recv, m_sMainSrcName, m_sMainSrcIp, kMainConnect);
}

bool NdiReceiver::reconnect_sec_ndi_recv() {
    return reconnect_recv(m_pSecNDI_recv, m_sSecSrcName, m_sSecSrcIp, kSecConnect);
}

void NdiReceiver::disconnect_main_recv() {
    disconnect_recv(m_pMainNDI_recv, "NDI SOURCE STATUS: Disconnect Main NDI-RX");
}

void NdiReceiver::disconnect_sec_recv() {
    disconnect_recv(m_pSecNDI_recv, "NDI SOURCE STATUS: Disconnect Sec NDI-RX");
}

void NdiReceiver::disconnect_all_recv() {
    disconnect_main_recv();
    disconnect_sec_recv();
    // Replaces the texts set by the two calls above, and is set even when neither receiver
    // existed.
    set_connection_status("NDI SOURCE STATUS: Disconnect All NDI-RX");
    m_pRunningNDI_recv = nullptr;
}
