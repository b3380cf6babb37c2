#pragma once

#include <httplib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "server/body_pace.h"

namespace webui {

// One client connection as the HTTP library reads and writes it, with the
// bounds of http_limits.h: the request head must arrive whole in time and in
// size, and the body within the time its declared length needs and at the
// pace of BodyPace. What breaks a bound ends the connection (a head, or a
// header line, too large is answered 431 first).
class LimitedStream : public httplib::Stream {
  public:
    // body_watch, when given, is told true when the server starts waiting for
    // a request's body and false once all of it has arrived.
    explicit LimitedStream(int fd, std::function<void(bool receiving)> body_watch = {});
    LimitedStream(const LimitedStream&) = delete;
    LimitedStream& operator=(const LimitedStream&) = delete;

    // A new request head may begin now.
    void begin_request();
    // The head has been read; the body that follows is this long (nullopt:
    // framed some other way, so the connection cannot be reused after it).
    void head_complete(std::optional<std::size_t> body_length);
    // Whether the connection must be closed after this request: a bound was
    // broken, or its body was not read to the end.
    bool must_close() const;
    // The request head as it arrived, request line and header lines.
    const std::string& head() const { return head_; }

    bool is_readable() const override;
    bool is_writable() const override;
    ssize_t read(char* ptr, size_t size) override;
    ssize_t write(const char* ptr, size_t size) override;
    void get_remote_ip_and_port(std::string& ip, int& port) const override;
    void get_local_ip_and_port(std::string& ip, int& port) const override;
    socket_t socket() const override { return fd_; }

  private:
    using Clock = std::chrono::steady_clock;
    bool wait_readable(Clock::time_point deadline) const;
    // When the current wait for the client ends: the head's or the body's
    // deadline, or sooner when the body's pace runs out.
    Clock::time_point wait_until() const;
    bool fill();
    ssize_t read_body(char* ptr, size_t size);
    ssize_t refuse_head();

    int fd_;
    std::function<void(bool receiving)> body_watch_;
    bool broken_ = false;
    bool in_head_ = true;
    Clock::time_point deadline_;
    std::size_t head_bytes_ = 0;
    std::size_t head_lines_ = 0;
    std::size_t line_bytes_ = 0;
    std::string head_;
    std::optional<std::size_t> body_length_ = 0;
    std::size_t body_read_ = 0;
    bool body_started_ = false;
    BodyPace pace_;
    char buffer_[4096];
    std::size_t buffer_start_ = 0;
    std::size_t buffer_end_ = 0;
};

// The address of the other end of a connected socket, as text.
std::string remote_ip(int fd);

}  // namespace webui
