/*
 * Runs the HTTP server: files under /static/ come from the mount point, and other requests go
 * through page_request to rootHandler. serve checks the port, registers the mount point and
 * handlers, then binds and blocks in the listen call until the server ends. The form is read
 * before a page is chosen, so a body that cannot be read is answered with 400 and reaches no page.
 */
#include "server.h"

#include <glog/logging.h>
#include <httplib.h>

#include <charconv>

#include "front_controller.h"

namespace webui {

namespace {

constexpr const char* kStaticPrefix = "/static/";

std::optional<int> parse_port(const std::string& text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // The whole text must be a number: "80a" stops early, and "" gives an error code.
    if (ec != std::errc{} || end != text.data() + text.size() || port < 0 || port > 65535)
        return std::nullopt;
    return port;
}

bool is_static(const httplib::Request& req) { return req.path.rfind(kStaticPrefix, 0) == 0; }

// A static file that does not exist: the file server's answer, not a page.
void static_not_found(httplib::Response& res) {
    res.status = 404;
    res.set_content("404 page not found\n", "text/plain; charset=utf-8");
}

void page_request(const httplib::Request& req, httplib::Response& res,
                  const httplib::ContentReader* reader) {
    Form form;
    if (!form.read(req, reader)) {
        res.status = 400;
        res.set_content("400 bad request\n", "text/plain; charset=utf-8");
        return;
    }
    // The library tries the mount point first for a GET, so a static path that gets here named no
    // file or came with another method.
    if (is_static(req)) return static_not_found(res);
    rootHandler(res, req, form);
}

}  // namespace

int serve(const std::string& port_text) {
    const std::optional<int> port = parse_port(port_text);
    if (!port) {
        LOG(ERROR) << "Could not listen: bad port " << port_text;
        return 1;
    }
    httplib::Server server;
    // The library adds these to static files as well as to pages.
    server.set_default_headers({{"X-Content-Type-Options", "nosniff"},
                                {"X-Frame-Options", "DENY"},
                                {"Cache-Control", "no-store"}});
    if (!server.set_mount_point(kStaticPrefix, "./static"))
        LOG(WARNING) << "No static folder in the data directory";
    server.set_pre_routing_handler([](const httplib::Request& req, httplib::Response&) {
        VLOG(1) << "Request " << req.method << " from " << req.remote_addr << ":" << req.remote_port
                << ": " << req.target;
        // Unhandled lets routing go on; this handler only logs.
        return httplib::Server::HandlerResponse::Unhandled;
    });
    const auto plain = [](const httplib::Request& req, httplib::Response& res) {
        page_request(req, res, nullptr);
    };
    // The reader form leaves the body unread by the library, so Form::read takes it in itself.
    const auto with_body = [](const httplib::Request& req, httplib::Response& res,
                              const httplib::ContentReader& reader) {
        page_request(req, res, &reader);
    };
    server.Get(".*", plain);
    server.Delete(".*", plain);
    server.Options(".*", plain);
    server.Post(".*", with_body);
    server.Put(".*", with_body);
    server.Patch(".*", with_body);

    // Binding apart from listening lets a port that cannot be had be logged differently from a
    // server that ended later.
    if (!server.bind_to_port("0.0.0.0", *port)) {
        LOG(ERROR) << "Could not listen on port " << port_text;
        return 1;
    }
    if (!server.listen_after_bind()) {
        LOG(ERROR) << "Serving on port " << port_text << " ended";
        return 1;
    }
    return 0;
}

}  // namespace webui
