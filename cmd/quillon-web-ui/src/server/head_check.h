#pragma once

#include <httplib.h>

#include <optional>
#include <string>

namespace webui {

// What the server does with a request once its head has arrived, before a
// byte of its body is read.
struct HeadVerdict {
    enum Kind {
        read_body,            // on to the page with its form
        answer_without_body,  // the front controller answers (a redirect, 404)
                              // without the body that came with the request
        refuse,               // status and text below; the body is never read
    } kind = read_body;
    int status = 0;
    std::string text;
};

// The length of the request's body as its Content-Length declares it: 0 when
// it declares none, nullopt when it is malformed or the body is framed some
// other way (Transfer-Encoding).
std::optional<std::size_t> declared_body_length(const httplib::Request& req);

// The methods a page answers; any other gets 405 with this Allow header.
inline constexpr const char* kAllowedMethods = "GET, HEAD, POST";

// Checks what the head alone tells: the path's length, the Host, the method,
// the origin of a request that may change something (whatever its method), the body's framing and
// its size against the route's limit, and whether the session lets the request reach a page.
HeadVerdict check_head(const httplib::Request& req);

}  // namespace webui
