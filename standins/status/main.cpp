// ws-relay: host stand-in for a websocket status service. Relays every message
// that a writer puts into a named FIFO (one open-write-close each) to every
// websocket client on a port.
#include <signal.h>

#include <atomic>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "fifo_messages.h"
#include "message_split.h"
#include "relay_server.h"

namespace {

struct Options {
    int port = 0;
    std::string fifo;
    std::string listen;  // every interface when empty
};

constexpr const char* kUsage = "usage: ws-relay --port PORT --fifo PATH [--listen ADDRESS]\n";

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string_view name = argv[i];
        const std::string_view value = argv[i + 1];
        if (name == "--port") {
            const auto [end, ec] =
                std::from_chars(value.data(), value.data() + value.size(), options.port);
            if (ec != std::errc() || end != value.data() + value.size() || options.port < 1 ||
                options.port > 65535)
                return false;
        } else if (name == "--fifo") {
            options.fifo = value;
        } else if (name == "--listen") {
            options.listen = value;
        } else {
            return false;
        }
    }
    return argc % 2 == 1 && options.port != 0 && !options.fifo.empty();
}

}  // namespace

// libwebsockets keeps one allocation when it cannot create its context (a port
// already taken); the leak check of a sanitizer build is told it is the
// library's, so that start-up failure still ends with its own status.
extern "C" const char* __lsan_default_suppressions() { return "leak:libwebsockets.so\n"; }

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    // SIGINT and SIGTERM are taken by a thread of their own; every thread
    // started from here inherits the mask. A background start may have left
    // SIGINT ignored, and an ignored signal never reaches sigwait.
    signal(SIGINT, SIG_DFL);
    signal(SIGTERM, SIG_DFL);
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    std::string error;
    if (!fifo_messages::prepare(options.fifo, error)) {
        std::fprintf(stderr, "ws-relay: %s\n", error.c_str());
        return 1;
    }
    RelayServer server;
    if (!server.listen(options.port, options.listen, error)) {
        std::fprintf(stderr, "ws-relay: %s\n", error.c_str());
        return 1;
    }

    std::atomic<bool> stop{false};
    std::thread signals([&] {
        int signal_number = 0;
        sigwait(&stop_signals, &signal_number);
        stop = true;
        server.stop();
    });
    std::thread reader([&] {
        fifo_messages::read(options.fifo, stop, [&](const std::string& text) {
            for (std::string& message : split_messages(text)) server.publish(std::move(message));
        });
    });
    std::printf("ws-relay: relaying %s to websocket clients on port %d\n", options.fifo.c_str(),
                options.port);
    std::fflush(stdout);
    server.run();
    signals.join();
    reader.join();
    std::puts("ws-relay: stopped");
    return 0;
}
