/*
 * Builds a POST in memory, has the form parse its body through a content reader, then calls the
 * handler with both, without a socket.
 */
#include "page_post.h"

#include <httplib.h>

#include "server/web_request.h"

namespace fuzz {

bool post_urlencoded(webui::PageHandler handler, const std::string& path, const std::string& body,
                     webui::Form& form) {
    httplib::Request req;
    req.method = "POST";
    req.path = path;
    req.headers.emplace("Content-Type", "application/x-www-form-urlencoded");
    req.headers.emplace("Host", "localhost");
    // The body goes over in one piece; the multipart callback only fails, as the declared type is
    // URL-encoded.
    const httplib::ContentReader reader(
        [&](httplib::ContentReceiver receive) { return receive(body.data(), body.size()); },
        [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
    if (!form.read(req, &reader)) return false;
    httplib::Response res;
    handler(res, webui::WebRequest{req, form});
    return true;
}

}  // namespace fuzz
