#pragma once

#include <httplib.h>

#include <optional>
#include <string>

#include "forms/form.h"

namespace webui {

// One request as the page handlers see it: the HTTP request and its form.
struct WebRequest {
    const httplib::Request& http;
    const Form& form;

    std::string host() const { return http.get_header_value("Host"); }
    // The value of the first cookie of that name, or nullopt.
    std::optional<std::string> cookie(const std::string& name) const;
};

// The value of the request's first cookie of that name, or nullopt.
std::optional<std::string> request_cookie(const httplib::Request& req, const std::string& name);

// The session cookie: set with a value, or deleted in the browser.
inline constexpr const char* kSessionCookie = "QuillonSession";
void set_session_cookie(httplib::Response& res, const std::string& value);
void delete_session_cookie(httplib::Response& res);

// A 302 answer; a relative target is resolved against the request path the way
// browsers expect ("login" from "/settings" is "/login"). Whatever the request
// path holds, the Location of a relative or absolute-path target is a path of
// this server: one leading slash, no backslash, dot segment or control byte.
void redirect(httplib::Response& res, const std::string& request_path, const std::string& target);
std::string resolve_redirect(const std::string& request_path, const std::string& target);

// Whether a request that may change something comes from a page of this
// server: its Origin (or, without one, its Referer) names the scheme http and
// the same host and port as its Host header.
bool same_origin(const httplib::Request& req);

// Logs "Handling request: <caller>" unless the server runs quietly.
void logEntry(const char* caller = __builtin_FUNCTION());

}  // namespace webui
