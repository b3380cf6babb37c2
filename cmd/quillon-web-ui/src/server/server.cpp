#include "server/server.h"

#include <glog/logging.h>
#include <httplib.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <memory>

#include "server/body_limits.h"
#include "server/client_slots.h"
#include "server/front_controller.h"
#include "server/head_check.h"
#include "server/http_limits.h"
#include "server/limited_stream.h"
#include "server/raw_headers.h"
#include "server/request_log.h"
#include "system/network_status.h"

namespace webui {

namespace {

using namespace http_limits;

constexpr const char* kStaticPrefix = "/static/";
// Each connection's thread; far more than a page needs, far less than the
// default, so the connection limit fits a 32-bit address space.
constexpr std::size_t kThreadStack = 2u << 20;
constexpr int kOwnMappingBytes = 256 * 1024;

std::optional<int> parse_port(const std::string& text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

bool is_static(const httplib::Request& req) { return req.path.rfind(kStaticPrefix, 0) == 0; }

void answer_text(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text, "text/plain; charset=utf-8");
}

void page_request(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader* reader) {
    Form form;
    if (!form.read(req, reader))
        return answer_text(res, form.refusal().status, form.refusal().text);
    // A static file that does not exist: the file server's answer, not a page.
    if (is_static(req)) return answer_text(res, 404, "404 page not found\n");
    rootHandler(res, req, form);
}

// Answers from the head alone when the head check says so; true when it did.
// A body left unread ends the connection after the answer.
bool answer_from_head(const httplib::Request& req, httplib::Response& res) {
    const HeadVerdict verdict = check_head(req);
    if (verdict.kind == HeadVerdict::read_body) return false;
    if (verdict.kind == HeadVerdict::answer_without_body)
        page_request(req, res, nullptr);
    else
        answer_text(res, verdict.status, verdict.text);
    if (verdict.status == 405) res.set_header("Allow", kAllowedMethods);
    if (declared_body_length(req) != std::size_t{0}) res.set_header("Connection", "close");
    return true;
}

// The HTTP library parses, routes and answers; the connections, their threads
// and the bounds on what a client may send are ours.
class WebServer : public httplib::Server {
  public:
    WebServer() {
        set_default_headers({{"X-Content-Type-Options", "nosniff"},
                             {"X-Frame-Options", "DENY"},
                             {"Cache-Control", "no-store"}});
        set_payload_max_length(largest_body_limit());
        // What the Keep-Alive header announces.
        set_keep_alive_max_count(kRequestsPerConnection);
        set_keep_alive_timeout(kHeadTime.count());
        if (!set_mount_point(kStaticPrefix, "./static"))
            LOG(WARNING) << "No static folder in the data directory";
        set_pre_routing_handler([](const httplib::Request& req, httplib::Response& res) {
            VLOG(1) << "Request " << req.method << " from " << req.remote_addr << ":"
                    << req.remote_port << ": " << target_for_log(req.target);
            return answer_from_head(req, res) ? HandlerResponse::Handled
                                              : HandlerResponse::Unhandled;
        });
        // A client that waits for leave to send its body gets the refusal instead.
        set_expect_100_continue_handler([](const httplib::Request& req, httplib::Response& res) {
            return answer_from_head(req, res) ? res.status : 100;
        });
        const auto plain = [](const httplib::Request& req, httplib::Response& res) {
            page_request(req, res, nullptr);
        };
        const auto with_body = [](const httplib::Request& req, httplib::Response& res,
                                  const httplib::ContentReader& reader) {
            page_request(req, res, &reader);
        };
        Get(".*", plain);
        Post(".*", with_body);
    }

    // Serves the requests of one connection until it ends or breaks a bound.
    // While it waits for a head (between requests) or for a body, the
    // connection may be ended to make room for another client.
    void serve_connection(int fd, ClientSlots& slots, ClientSlots::Id slot) {
        using Phase = ClientSlots::Phase;
        Phase body_phase = Phase::body_without_session;
        LimitedStream stream(fd, [&](bool receiving) {
            slots.set_phase(slot, receiving ? body_phase : Phase::busy);
        });
        for (std::size_t count = 1; count <= kRequestsPerConnection; ++count) {
            const NetworkRequestScope network;
            bool client_closes = false;
            const bool answered = process_request(
                stream, count == kRequestsPerConnection, client_closes, [&](httplib::Request& req) {
                    slots.set_phase(slot, Phase::busy);
                    req.headers = headers_as_sent(stream.head());
                    stream.head_complete(declared_body_length(req));
                    body_phase =
                        is_authorized(req) ? Phase::body_in_session : Phase::body_without_session;
                });
            if (!answered || client_closes || stream.must_close()) break;
            stream.begin_request();
            slots.set_phase(slot, Phase::waiting);
        }
    }
};

struct Connection {
    WebServer* server;
    ClientSlots* slots;
    int fd;
    ClientSlots::Id slot;
};

// Lets the last answer reach the client before the connection is closed:
// closing with unread bytes (a refused body) would reset the connection and
// could destroy the answer in flight. What still comes is read and dropped,
// within bounds.
void linger(int fd) {
    shutdown(fd, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + kLingerTime;
    std::size_t dropped = 0;
    char buf[4096];
    while (dropped < kLingerBytes) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        dropped += static_cast<std::size_t>(n);
    }
}

void* connection_thread(void* arg) {
    const std::unique_ptr<Connection> c(static_cast<Connection*>(arg));
    c->server->serve_connection(c->fd, *c->slots, c->slot);
    // Answered: another client may have the slot while this one lingers.
    c->slots->set_phase(c->slot, ClientSlots::Phase::waiting);
    linger(c->fd);
    c->slots->give_back(c->slot);
    close(c->fd);
    return nullptr;
}

// A detached thread for the connection; false when none could be made.
bool start_connection_thread(Connection* c) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kThreadStack);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int rc = pthread_create(&thread, &attr, connection_thread, c);
    pthread_attr_destroy(&attr);
    return rc == 0;
}

// The listening socket on every interface. No SO_REUSEPORT: a port another
// program (or another copy of this one) listens on is an error, not shared.
// The queue of connections not yet taken is long: clients that reconnect at
// once whenever they are ended to make room must not crowd out a new client's
// connection, which would then wait a second to be tried again.
int listen_on(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_ANY);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(fd, SOMAXCONN) != 0) {
        const int saved = errno;
        close(fd);
        errno = saved;
        return -1;
    }
    return fd;
}

}  // namespace

int serve(const std::string& port_text) {
    const std::optional<int> port = parse_port(port_text);
    if (!port) {
        LOG(ERROR) << "Could not listen: bad port " << port_text;
        return 1;
    }
    const int listener = listen_on(*port);
    if (listener < 0) {
        LOG(ERROR) << "Could not listen on port " << port_text << ": " << std::strerror(errno);
        return 1;
    }
    // Large buffers (request bodies) are mapped apart and unmapped when freed,
    // so that their memory goes back to the system with the request rather
    // than stay in the heap of whichever thread had them.
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    WebServer server;
    ClientSlots slots(kMaxConnections, kMaxConnectionsPerClient);
    for (;;) {
        const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            // Out of descriptors or memory for a moment: let connections end.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                usleep(100000);
                continue;
            }
            LOG(ERROR) << "Serving on port " << port_text << " ended: " << std::strerror(errno);
            close(listener);
            return 1;
        }
        const std::optional<ClientSlots::Id> slot = slots.take(remote_ip(fd), fd);
        if (!slot) {
            close(fd);
            continue;
        }
        // Each answer goes out at once: a head and body sent apart must not
        // wait for the client's delayed acknowledgement.
        const int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        auto c = std::make_unique<Connection>(Connection{&server, &slots, fd, *slot});
        if (start_connection_thread(c.get())) {
            c.release();
        } else {
            slots.give_back(*slot);
            close(fd);
        }
    }
}

}  // namespace webui
