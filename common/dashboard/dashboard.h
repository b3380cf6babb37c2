#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <string_view>

class NdiReceiver;

// Opening texts of one decoder's format messages, each made by
// dashboard::message_prefix from its key.
struct Decode_info {
    std::string vid_input_prefix;
    std::string vid_res_prefix;
    std::string vid_fr_prefix;
    std::string vid_sra_prefix;
    std::string aud_ch_prefix;
    std::string aud_sr_prefix;
};

// Opening texts of one decoder's connection and bit-rate messages.
struct Decode_info_2 {
    std::string cp_prefix;
    std::string avbr_prefix;
};

// Dashboard messages and decoder status files, published for readers outside
// the decoder programs. Every value is JSON-escaped, so a source name or
// address from the network can neither end a string nor add members.
namespace dashboard {

inline constexpr const char* kPipePath = "/tmp/quillon-dashboard-pipe";

// The text that opens a message with this key: {"key":"
std::string message_prefix(std::string_view key);

// The resolution and rate words of a video format code, e.g. "1080p29.97";
// "VIDEO FORMAT INVALIDINPUT" for a code that names no format.
std::string format_text(int code);

// The dashboard FIFO. A message is one open-write-close of the FIFO; the
// open waits for an outside reader, retrying a non-blocking open, until the
// program's exit flag is set, after which messages without a reader are
// dropped at once; anything at the path that is not a FIFO (a socket, say)
// never waits. The program must ignore SIGPIPE: a reader may leave between
// the open and the write.
class pipe {
  public:
    // path is a system path, resolved under the platform root.
    pipe(std::string path, const std::atomic<bool>& exit_flag);

    // Sends prefix, the escaped value, and the closing quote and brace in one
    // write. A path that cannot be opened loses the message silently; where
    // no FIFO exists a plain file is created and holds the last message.
    void send(std::string_view prefix, std::string_view value) const;
    // A pause of the message sequences; ends early once the exit flag is set.
    void pause(std::chrono::milliseconds length) const;
    bool exiting() const { return exit_flag_.load(); }

  private:
    int open_for_message() const;

    std::string path_;
    const std::atomic<bool>& exit_flag_;
};

// The six format messages of one decoder: input format ("Decode:" and the
// format text of code), resolution, frame rate, sampling, audio channels ("2")
// and audio rate ("48k"), 500 ms apart, no pause after the last.
void send_format_messages(const pipe& out, int code, const Decode_info& info, NdiReceiver& rx);

// The connection-state and bit-rate messages, followed by 200 ms and 500 ms.
void send_connection_messages(const pipe& out, const Decode_info_2& info, NdiReceiver& rx);

// The status file's text: one flat JSON object of eight string members, the
// source name and address those of the running source.
std::string status_file_text(NdiReceiver& rx);

// Replaces the status file at path (a system path) whole with
// status_file_text, without waiting for the disk (it is rewritten every pass);
// a file that cannot be written is left as it was, and the failure printed
// once until a write succeeds again.
void write_status_file(const std::string& path, NdiReceiver& rx);

}  // namespace dashboard
