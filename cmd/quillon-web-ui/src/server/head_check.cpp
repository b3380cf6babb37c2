#include "server/head_check.h"

#include <glog/logging.h>

#include <charconv>

#include "server/body_limits.h"
#include "server/front_controller.h"
#include "server/host_check.h"
#include "server/http_limits.h"
#include "server/raw_headers.h"
#include "server/web_request.h"
#include "server/web_state.h"

namespace webui {

namespace {

bool is_read(const std::string& method) { return method == "GET" || method == "HEAD"; }

// Whether the request may change something. Every POST may. A GET changes
// something where a page acts on it: the settings page takes its action from
// the query too, the first /reboot starts the reboot and /logout ends the
// session.
bool may_change_something(const httplib::Request& req) {
    if (!is_read(req.method)) return true;
    if (req.path == "/settings") return req.has_param("button");
    if (req.path == "/reboot") return !rebootRequested.load();
    return req.path == "/logout";
}

// The browser says the user went there, typing the address or choosing a
// bookmark, so it names no page the request came from. No other site can make
// a browser send that.
bool user_typed(const httplib::Request& req) {
    return is_read(req.method) && !req.has_header("Origin") && !req.has_header("Referer") &&
           req.get_header_value("Sec-Fetch-Site") == "none";
}

HeadVerdict refuse(int status, std::string text) {
    return {HeadVerdict::refuse, status, std::move(text)};
}

}  // namespace

std::optional<std::size_t> declared_body_length(const httplib::Request& req) {
    if (req.has_header("Transfer-Encoding") || req.get_header_value_count("Content-Length") > 1)
        return std::nullopt;
    if (!req.has_header("Content-Length")) return 0;
    const std::string text = req.get_header_value("Content-Length");
    std::size_t length = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
    if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return length;
}

HeadVerdict check_head(const httplib::Request& req) {
    if (req.path.size() > http_limits::kPathBytes) return refuse(414, "414 URI too long\n");
    const std::string host = first_header_value(req, "Host");
    if (!host_is_this_device(host)) {
        LOG(INFO) << "Refusing a request for another host: " << host.substr(0, 256);
        return refuse(421, "421 misdirected request\n");
    }
    if (!is_read(req.method) && req.method != "POST")
        return refuse(405, "405 method not allowed\n");
    if (may_change_something(req) && !same_origin(req) && !user_typed(req)) {
        LOG(INFO) << "Refusing a " << req.method << " request from another site";
        return refuse(403, "403 forbidden\n");
    }
    const std::optional<std::size_t> length = declared_body_length(req);
    if (!length) return refuse(411, "411 length required\n");
    if (*length == 0) return {};
    if (*length > body_limit_for(req.path, req.is_multipart_form_data())) {
        LOG(INFO) << "Refusing a body of " << *length << " bytes for " << req.path;
        return refuse(413, "413 request entity too large\n");
    }
    if (gate_for(req) != Gate::page) return {HeadVerdict::answer_without_body, 0, ""};
    return {};
}

}  // namespace webui
