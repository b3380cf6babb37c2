/*
 * Feeds one socket to the HTTP library while holding the client to bounds on time, size and pace.
 * A connection alternates between two states kept in in_head_: begin_request() opens a head with
 * fresh counters, and head_complete() must follow before the body is read, as it sets the length,
 * deadline and pace that read_body() works with. Both states draw on one buffer that fill()
 * refills, so body bytes that arrived with the head are not lost. A read that gets nothing, an
 * oversized head or an unfinished write sets broken_, which nothing resets, and must_close()
 * reports it.
 */
#include "server/limited_stream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "server/http_limits.h"
#include "system/deadline.h"

namespace webui {

namespace {

using namespace http_limits;

// An interrupted poll starts over with the time left to the same deadline, so signals cannot
// stretch the wait. A hang-up or error counts as ready, which leaves it to the following recv or
// send to report it.
bool wait_for(int fd, short events, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = poll(&p, 1, millis_until(deadline));
        if (n < 0 && errno == EINTR) continue;
        return n > 0 && (p.revents & (events | POLLHUP | POLLERR)) != 0;
    }
}

void address_of(const sockaddr_storage& addr, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (addr.ss_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(addr);
        inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(addr);
        inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

// The Content-Length must match the text line below it: 35 characters and the newline make 36.
constexpr char kHeadTooLarge[] =
    "HTTP/1.1 431 Request Header Fields Too Large\r\n"
    "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 36\r\nConnection: close\r\n\r\n"
    "431 request header fields too large\n";

}  // namespace

LimitedStream::LimitedStream(int fd, std::function<void(bool receiving)> body_watch)
    : fd_(fd), body_watch_(std::move(body_watch)) {
    begin_request();
}

// The buffer is left alone, since it may already hold the start of the next request.
void LimitedStream::begin_request() {
    in_head_ = true;
    deadline_ = Clock::now() + kHeadTime;
    head_bytes_ = 0;
    head_lines_ = 0;
    line_bytes_ = 0;
    head_.clear();
    body_length_ = 0;
    body_read_ = 0;
    body_started_ = false;
}

void LimitedStream::head_complete(std::optional<std::size_t> body_length) {
    in_head_ = false;
    body_length_ = body_length;
    // A declared 1 MiB gets 10 s plus 1048576 / 65536 = 16 s, 26 s in all; a body without a known
    // length gets the 10 s alone.
    deadline_ = Clock::now() + body_time(body_length.value_or(0));
    pace_ = BodyPace();
}

// With 10 bytes declared and 4 read, the other 6 would be taken for the next request's head, so
// the connection cannot go on.
bool LimitedStream::must_close() const {
    return broken_ || !body_length_ || body_read_ < *body_length_;
}

bool LimitedStream::wait_readable(Clock::time_point deadline) const {
    return wait_for(fd_, POLLIN, deadline);
}

LimitedStream::Clock::time_point LimitedStream::wait_until() const {
    if (in_head_) return deadline_;
    return std::min(deadline_, Clock::now() + pace_.allowance());
}

bool LimitedStream::is_readable() const {
    return buffer_start_ < buffer_end_ || (!broken_ && wait_readable(wait_until()));
}

bool LimitedStream::is_writable() const {
    return !broken_ && wait_for(fd_, POLLOUT, Clock::now() + kWriteWait);
}

// Call it only with an empty buffer: the new bytes overwrite it from the start.
bool LimitedStream::fill() {
    if (broken_) return false;
    const auto since = Clock::now();
    const bool readable = wait_readable(wait_until());
    if (!in_head_) pace_.waited(Clock::now() - since);
    if (!readable) return false;
    for (;;) {
        const ssize_t n = recv(fd_, buffer_, sizeof buffer_, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        buffer_start_ = 0;
        buffer_end_ = static_cast<std::size_t>(n);
        if (!in_head_) pace_.received(buffer_end_);
        return true;
    }
}

// The answer goes out before broken_ is set, because write() sends nothing once it is.
ssize_t LimitedStream::refuse_head() {
    write(kHeadTooLarge, sizeof kHeadTooLarge - 1);
    broken_ = true;
    return -1;
}

// The body in pieces as large as asked, up to what is left of it: the HTTP
// library's multipart reader drops a body's first part when its first piece
// ends inside the boundary line, as it does when the head and a few bytes of
// the body arrive together and the rest later.
ssize_t LimitedStream::read_body(char* ptr, size_t size) {
    const std::size_t left =
        body_length_ ? *body_length_ - std::min(body_read_, *body_length_) : size;
    const std::size_t wanted = std::min(size, left);
    if (wanted == 0) return 0;
    if (!body_started_ && body_watch_) body_watch_(true);
    body_started_ = true;
    std::size_t got = 0;
    // Without a known length one piece is enough; waiting to fill the caller's buffer could stall
    // on bytes that never come.
    do {
        if (buffer_start_ == buffer_end_ && !fill()) {
            broken_ = true;
            if (got == 0) return -1;
            break;
        }
        const std::size_t n = std::min(wanted - got, buffer_end_ - buffer_start_);
        std::memcpy(ptr + got, buffer_ + buffer_start_, n);
        buffer_start_ += n;
        got += n;
    } while (got < wanted && body_length_);
    body_read_ += got;
    if (body_length_ && body_read_ == *body_length_ && body_watch_) body_watch_(false);
    return static_cast<ssize_t>(got);
}

ssize_t LimitedStream::read(char* ptr, size_t size) {
    if (!in_head_) return read_body(ptr, size);
    if (buffer_start_ == buffer_end_ && !fill()) {
        broken_ = true;
        return 0;
    }
    const std::size_t n = std::min(size, buffer_end_ - buffer_start_);
    if (head_bytes_ + n > kHeadBytes) return refuse_head();
    head_bytes_ += n;
    // The counts carry over between calls, so a header line split over several reads is measured
    // whole: its 8192nd byte passes, the 8193rd is refused.
    for (std::size_t i = 0; i < n; ++i) {
        // The request line has a bound of its own (414).
        if (++line_bytes_ > kHeaderLineBytes && head_lines_ > 0) return refuse_head();
        if (buffer_[buffer_start_ + i] != '\n') continue;
        line_bytes_ = 0;
        // The request line and the blank line that ends the head are not
        // header lines.
        if (++head_lines_ > kHeadLines + 2) return refuse_head();
    }
    head_.append(buffer_ + buffer_start_, n);
    std::memcpy(ptr, buffer_ + buffer_start_, n);
    buffer_start_ += n;
    return static_cast<ssize_t>(n);
}

ssize_t LimitedStream::write(const char* ptr, size_t size) {
    std::size_t done = 0;
    while (done < size && !broken_) {
        if (!wait_for(fd_, POLLOUT, Clock::now() + kWriteWait)) break;
        // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE,
        // which would end the process by default.
        const ssize_t n = send(fd_, ptr + done, size - done, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    if (done < size) broken_ = true;
    return done == size ? static_cast<ssize_t>(size) : -1;
}

void LimitedStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
}

std::string remote_ip(int fd) {
    std::string ip;
    int port = 0;
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
    return ip;
}

void LimitedStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    if (getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0) address_of(addr, ip, port);
}

}  // namespace webui
