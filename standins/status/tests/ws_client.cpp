/*
 * Runs one websocket connection on a thread of its own and lets the test wait for what happens on
 * it. The constructor starts the connection and the service thread; callbacks then record the
 * state and the messages under mtx_ and notify cv_, on which wait_connected and wait_for sleep.
 * The destructor stops the thread before it destroys the context.
 */
#include "ws_client.h"

#include <libwebsockets.h>

#include <cstring>

struct WsClientCallbacks {
    static int callback(lws* wsi, lws_callback_reasons reason, void* user, void* in,
                        std::size_t len) {
        auto* client = static_cast<WsClient*>(user);
        // Some callbacks concern the context or protocol and carry no connection, so there is no
        // client to lock.
        if (client == nullptr) return lws_callback_http_dummy(wsi, reason, user, in, len);
        std::lock_guard lock(client->mtx_);
        switch (reason) {
            case LWS_CALLBACK_CLIENT_ESTABLISHED:
                client->state_ = WsClient::state::open;
                break;
            case LWS_CALLBACK_CLIENT_CONNECTION_ERROR:
                client->state_ = WsClient::state::refused;
                break;
            case LWS_CALLBACK_CLIENT_CLOSED:
                client->state_ = WsClient::state::closed;
                break;
            case LWS_CALLBACK_CLIENT_RECEIVE:
                client->partial_.append(static_cast<const char*>(in), len);
                // A message may arrive in several pieces, as the 65536-byte one does with a
                // 4096-byte receive buffer; it counts only once its last piece is in.
                if (lws_is_final_fragment(wsi)) {
                    client->messages_.push_back(std::move(client->partial_));
                    // A moved-from string has no promised content, so it is emptied before the
                    // next message.
                    client->partial_.clear();
                }
                break;
            default:
                return lws_callback_http_dummy(wsi, reason, user, in, len);
        }
        client->cv_.notify_all();
        return 0;
    }
};

WsClient::WsClient(int port) {
    static const lws_protocols protocols[] = {
        {"relay-client", &WsClientCallbacks::callback, 0, 4096, 0, nullptr, 0},
        {nullptr, nullptr, 0, 0, 0, nullptr, 0},
    };
    lws_set_log_level(LLL_ERR, nullptr);
    lws_context_creation_info info;
    std::memset(&info, 0, sizeof info);
    info.port = CONTEXT_PORT_NO_LISTEN;
    info.protocols = protocols;
    info.gid = -1;
    info.uid = -1;
    context_ = lws_create_context(&info);
    if (context_ == nullptr) {
        state_ = state::refused;
        return;
    }
    lws_client_connect_info ci;
    std::memset(&ci, 0, sizeof ci);
    ci.context = context_;
    ci.address = "127.0.0.1";
    ci.port = port;
    ci.path = "/";
    ci.host = ci.address;
    ci.origin = ci.address;
    ci.userdata = this;
    // No lock is needed, as the service thread does not exist yet. It is started even after a
    // failure, so the destructor can join it.
    if (lws_client_connect_via_info(&ci) == nullptr) state_ = state::refused;
    service_ = std::thread([this] {
        for (;;) {
            {
                // Released before lws_service, whose callbacks take the same mutex and would
                // otherwise deadlock.
                std::lock_guard lock(mtx_);
                if (stopping_) return;
            }
            lws_service(context_, 0);
        }
    });
}

WsClient::~WsClient() {
    // Without a context no thread was started, and joining would throw.
    if (context_ == nullptr) return;
    {
        std::lock_guard lock(mtx_);
        stopping_ = true;
    }
    lws_cancel_service(context_);
    service_.join();
    lws_context_destroy(context_);
}

WsClient::state WsClient::wait_connected(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mtx_);
    cv_.wait_for(lock, timeout, [this] { return state_ != state::connecting; });
    return state_;
}

std::vector<std::string> WsClient::wait_for(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mtx_);
    // A timeout is not reported: the caller gets what has come and must check the count.
    cv_.wait_for(lock, timeout, [&] { return messages_.size() >= n; });
    return messages_;
}
