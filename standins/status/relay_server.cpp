/*
 * Passes messages from any thread to the websocket clients through one service thread. publish
 * puts a message in pending_ under the lock and wakes the libwebsockets loop; the wake arrives as
 * a callback in which take_pending copies the message to each client's queue and keeps it in
 * latest_ for replay. Each queue then drains one frame per writable callback. Only pending_ and
 * the stop flag are shared between threads, so clients_ and latest_ need no lock as long as just
 * the callbacks touch them.
 */
#include "relay_server.h"

#include <libwebsockets.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

#include "json_text/utf8.h"

namespace {

// Idle clients are pinged after 30 s and dropped after 60 s without an answer.
const lws_retry_bo_t kIdlePolicy = {nullptr, 0, 0, 30, 60, 0};

// A text frame must be valid UTF-8, or the browser drops the connection.
std::string valid_utf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // The loop moves on by r.size, which must not be 0 even for a bad byte. Valid runes are
        // copied as they stand; a lone \xff becomes the three bytes ef bf bd.
        const utf8::DecodedRune r = utf8::decode_rune(text, i);
        if (utf8::is_valid(r))
            out.append(text.substr(i, r.size));
        else
            utf8::append_utf8(out, utf8::kReplacementChar);
        i += r.size;
    }
    return out;
}

std::string replay_key(const std::string& message) {
    const auto json = nlohmann::json::parse(message, nullptr, false);
    if (json.is_discarded() || !json.is_object()) return "";
    std::string key;
    // The library keeps members sorted by name, so {"b":1,"a":2} and {"a":3,"b":4} share the key
    // "a\nb\n" and the later one replaces the earlier. An object without members gets the empty
    // key, like plain text.
    for (const auto& [name, value] : json.items()) key += name + '\n';
    return key;
}

}  // namespace

// The library's entry into the server; the server is the context's user.
struct RelayCallbacks {
    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                        std::size_t len);
};

RelayServer::~RelayServer() {
    // Destroying the context closes the remaining connections, and their close callbacks still use
    // clients_, so this must happen before the members go.
    if (context_ != nullptr) lws_context_destroy(context_);
}

bool RelayServer::listen(int port, const std::string& address, std::string& error) {
    static const lws_protocols protocols[] = {
        {"relay", &RelayCallbacks::callback, sizeof(Client*), 1024, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_set_log_level(LLL_ERR | LLL_WARN, nullptr);
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = port;
    info.iface = address.empty() ? nullptr : address.c_str();
    info.protocols = protocols;
    // In the zeroed struct these would name group and user 0; -1 leaves the process's ids alone.
    info.gid = -1;
    info.uid = -1;
    info.user = this;
    info.options = LWS_SERVER_OPTION_VALIDATE_UTF8;
    // Bounds on what a client may send before it is a websocket client.
    info.max_http_header_data = 2048;
    info.max_http_header_pool = 8;
    info.timeout_secs = 10;
    info.retry_and_idle_policy = &kIdlePolicy;
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
        error = "cannot listen on port " + std::to_string(port);
        return false;
    }
    return true;
}

void RelayServer::run() {
    while (!stopping_) lws_service(context_, 0);
}

void RelayServer::publish(std::string message) {
    {
        std::lock_guard lock(pending_lock_);
        if (pending_.size() >= kMaxPending) pending_.pop_front();
        pending_.push_back(std::move(message));
    }
    if (context_ != nullptr) lws_cancel_service(context_);
}

void RelayServer::stop() {
    // The flag is set before the wake; the other way round, run could wake, find it false and wait
    // again.
    stopping_ = true;
    if (context_ != nullptr) lws_cancel_service(context_);
}

void RelayServer::take_pending() {
    std::deque<std::string> messages;
    {
        std::lock_guard lock(pending_lock_);
        // Swapping keeps the lock short: publishers do not wait while messages are checked and
        // queued.
        messages.swap(pending_);
    }
    for (const std::string& raw : messages) {
        std::string message = valid_utf8(raw);
        for (Client* client : clients_) queue_for(*client, message);
        std::string key = replay_key(message);
        // At 256 keys a new key is no longer stored, but known keys still get their latest
        // message.
        if (latest_.size() < kMaxReplayKeys || latest_.count(key) != 0)
            latest_[std::move(key)] = std::move(message);
    }
}

void RelayServer::queue_for(Client& client, const std::string& message) {
    if (client.queue.size() >= kMaxQueuedPerClient) client.queue.pop_front();
    client.queue.push_back(message);
    lws_callback_on_writable(client.wsi);
}

int RelayServer::write_next(Client& client) {
    if (client.queue.empty()) return 0;
    const std::string& message = client.queue.front();
    // lws_write puts the frame header into the LWS_PRE bytes before the payload, so they must
    // belong to the buffer.
    std::vector<unsigned char> frame(LWS_PRE + message.size());
    std::memcpy(frame.data() + LWS_PRE, message.data(), message.size());
    if (lws_write(client.wsi, frame.data() + LWS_PRE, message.size(), LWS_WRITE_TEXT) <
        static_cast<int>(message.size()))
        return -1;
    client.queue.pop_front();
    // Only one write is made per writable callback, so another callback is asked for while
    // messages remain.
    if (!client.queue.empty()) lws_callback_on_writable(client.wsi);
    return 0;
}

int RelayCallbacks::callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                             std::size_t len) {
    auto* server = static_cast<RelayServer*>(lws_context_user(lws_get_context(wsi)));
    auto** client = static_cast<RelayServer::Client**>(user);
    switch (reason) {
        case LWS_CALLBACK_FILTER_PROTOCOL_CONNECTION:
            return server->clients_.size() >= RelayServer::kMaxClients ? 1 : 0;
        case LWS_CALLBACK_ESTABLISHED:
            *client = new RelayServer::Client{wsi, {}};
            server->clients_.push_back(*client);
            // Replay follows the order of the keys, not of arrival. At most 256 messages are
            // stored and a queue holds 256, so replay alone pushes nothing out.
            for (const auto& [key, message] : server->latest_) server->queue_for(**client, message);
            return 0;
        case LWS_CALLBACK_CLOSED:
            if (*client != nullptr) {
                // Taken off the list before it is freed, or take_pending would queue for a deleted
                // client.
                std::erase(server->clients_, *client);
                delete *client;
                *client = nullptr;
            }
            return 0;
        case LWS_CALLBACK_SERVER_WRITEABLE:
            return *client != nullptr ? server->write_next(**client) : 0;
        case LWS_CALLBACK_RECEIVE:
            return 0;  // clients have nothing to say; what they send is dropped
        case LWS_CALLBACK_EVENT_WAIT_CANCELLED:
            // This wake belongs to the context and not to a client, so client must not be used
            // here.
            server->take_pending();
            return 0;
        default:
            return lws_callback_http_dummy(wsi, reason, user, in, len);
    }
}
