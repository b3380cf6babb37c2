#pragma once

#include <chrono>
#include <cstddef>

// What one client may cost the server. The device serves a handful of users
// on its local network; anything beyond these bounds is an attack or a fault.
namespace webui::http_limits {

// A request head (request line and header lines) must arrive whole within this
// time, counted from the connection or the end of the previous request, in at
// most this many bytes and header lines.
inline constexpr std::chrono::seconds kHeadTime{5};
inline constexpr std::size_t kHeadBytes = 64 * 1024;
inline constexpr std::size_t kHeadLines = 100;
// One header line, its line end included: what the HTTP library parses.
inline constexpr std::size_t kHeaderLineBytes = 8192;
// Longer paths are refused before routing looks at them.
inline constexpr std::size_t kPathBytes = 2048;

// A body may take this long plus the time its declared length needs at the
// slowest rate a client on the local network should manage.
inline constexpr std::chrono::seconds kBodyGraceTime{10};
inline constexpr std::size_t kSlowestBodyBytesPerSecond = 64 * 1024;
// The whole time a body of the declared length may take.
inline constexpr std::chrono::seconds body_time(std::size_t declared_length) {
    return kBodyGraceTime + std::chrono::seconds(declared_length / kSlowestBodyBytesPerSecond);
}

// A body must also keep coming, whatever its length: the server waits for its
// bytes at most kBodyPaceStart at first, every byte received earns it
// 1/kBodyPaceBytesPerSecond s more wait, and it never has more than
// kBodyPaceMost in hand. A body that falls behind that pace is cut off, so a
// crawling body cannot hold its connection until its whole time is up.
inline constexpr std::size_t kBodyPaceBytesPerSecond = 8 * 1024;
inline constexpr std::chrono::seconds kBodyPaceStart{10};
inline constexpr std::chrono::seconds kBodyPaceMost{20};

// One wait for the client to accept more of the answer.
inline constexpr std::chrono::seconds kWriteWait{10};

// After the last answer on a connection, what the client still sends is
// read and dropped for at most this long and this much, then it is closed.
inline constexpr std::chrono::seconds kLingerTime{2};
inline constexpr std::size_t kLingerBytes = 256 * 1024;

// Connections served at once: each has its own thread.
inline constexpr std::size_t kMaxConnections = 128;
inline constexpr std::size_t kMaxConnectionsPerClient = 32;
// Requests served on one kept-alive connection before it is closed.
inline constexpr std::size_t kRequestsPerConnection = 100;

}  // namespace webui::http_limits
