/*
 * Turns a receiver's status texts into dashboard messages and into the JSON status file. The two
 * senders copy each text out under m_mtxStatus just before sending it, so the lock is free again
 * while a message waits for a reader or a pause runs. The status file instead takes all its texts
 * under one lock, builds the object from the copies and hands it to a staged replacement of the
 * file.
 */
#include <cstdio>
#include <mutex>
#include <set>
#include <sstream>

#include "NdiReceiver.h"
#include "dashboard.h"
#include "file_replace/file_replace.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"

namespace dashboard {
namespace {

using namespace std::chrono_literals;

// The engine's threads rewrite the status texts: copy one out under its lock.
std::string status_text(NdiReceiver& rx, std::ostringstream NdiReceiver::*text) {
    // Held until the returned copy is complete, and released before the caller sends it.
    std::lock_guard lock(rx.m_mtxStatus);
    return (rx.*text).str();
}

// Source texts count up to their first zero byte.
std::string up_to_zero(const std::string& text) { return text.substr(0, text.find('\0')); }

void add_member(std::string& object, const char* key, const std::string& value) {
    // The object begins as a lone brace, so size 1 means no member yet and no comma. The key goes
    // in unescaped and must be plain text; only the value is escaped.
    if (object.size() > 1) object += ',';
    object += '"';
    object += key;
    object += "\":\"";
    object += json_text::escape(value);
    object += '"';
}

}  // namespace

void send_format_messages(const pipe& out, int code, const Decode_info& info, NdiReceiver& rx) {
    // Code 7, for example, is sent as Decode:720p59.94.
    out.send(info.vid_input_prefix, "Decode:" + format_text(code));
    out.pause(500ms);
    out.send(info.vid_res_prefix, status_text(rx, &NdiReceiver::Vidres));
    out.pause(500ms);
    out.send(info.vid_fr_prefix, status_text(rx, &NdiReceiver::Vidfr));
    out.pause(500ms);
    out.send(info.vid_sra_prefix, status_text(rx, &NdiReceiver::Vidsra));
    out.pause(500ms);
    out.send(info.aud_ch_prefix, "2");
    out.pause(500ms);
    out.send(info.aud_sr_prefix, "48k");
}

void send_connection_messages(const pipe& out, const Decode_info_2& info, NdiReceiver& rx) {
    out.send(info.cp_prefix, status_text(rx, &NdiReceiver::Contstat));
    out.pause(200ms);
    out.send(info.avbr_prefix, status_text(rx, &NdiReceiver::Avbr));
    out.pause(500ms);
}

std::string status_file_text(NdiReceiver& rx) {
    // Read once, so name and address always belong to the same source.
    const bool secondary = rx.m_bRunningSecSource;
    std::string connection, name, address, resolution, rate, channels, sample_rate, bit_rate;
    {
        std::lock_guard lock(rx.m_mtxStatus);
        connection = rx.Contstat.str();
        // Both names and addresses are copied under the lock too. A text without a zero byte is
        // kept whole, as find then gives npos.
        name = up_to_zero(secondary ? rx.m_sSecSrcName : rx.m_sMainSrcName);
        address = up_to_zero(secondary ? rx.m_sSecSrcIp : rx.m_sMainSrcIp);
        resolution = rx.Vidres.str();
        rate = rx.Vidfr.str();
        channels = rx.Audch.str();
        sample_rate = rx.Audsr.str();
        bit_rate = rx.Avbr.str();
    }
    std::string object = "{";
    add_member(object, "con_stat", connection);
    add_member(object, "src_name", name);
    add_member(object, "src_ip", address);
    add_member(object, "video_rez", resolution);
    add_member(object, "video_fr", rate);
    add_member(object, "audio_ch", channels);
    add_member(object, "audio_sr", sample_rate);
    add_member(object, "bitrate", bit_rate);
    object += '}';
    return object;
}

void write_status_file(const std::string& path, NdiReceiver& rx) {
    // A failure is reported once, then again only after a write succeeded:
    // the file is rewritten every second.
    static std::mutex mutex;
    // Shared by all calls and keyed by the resolved path, so a failure at one path does not
    // silence the report for another.
    static std::set<std::string> failing;
    const std::string file = platform::root_path(path);
    file_replace::staged_file staged(file, 0666, 0, file_replace::sync_mode::none);
    // The commit is tried only after a complete write. The receiver's lock is released again
    // before the one below is taken, so the two are never held together.
    const bool written = staged.write(status_file_text(rx)) && staged.commit();
    std::lock_guard lock(mutex);
    if (written) {
        // Forgetting the path rearms the report: two failures, a success and another failure print
        // two lines.
        failing.erase(file);
    } else if (failing.insert(file).second) {
        std::printf("Status file %s not written: %s\n", path.c_str(), staged.error().c_str());
        std::fflush(stdout);
    }
}

}  // namespace dashboard
