/*
 * Reads cookies and the origin out of a request, and builds the answers that go with them: the
 * session cookie and 302 redirects. A redirect target goes through resolve_redirect, which joins a
 * relative one to the request path and then runs as_plain_slashes, clean_path and location_path in
 * that order. same_origin compares the authority cut from Origin or Referer with the Host header,
 * both in lower case. Apart from logEntry, which reads Quiet, the functions work on their
 * arguments alone.
 */
#include "server/web_request.h"

#include <glog/logging.h>

#include <vector>

#include "server/web_state.h"

namespace webui {

namespace {

// Shared by setting and deleting, because a browser drops a stored cookie only when the Path
// matches. HttpOnly hides it from page scripts, and with no Max-Age here a cookie that is set
// lasts for the browser session.
constexpr const char* kCookieAttributes = "; Path=/; HttpOnly; SameSite=Strict";

std::string trim(std::string_view text) {
    const std::size_t b = text.find_first_not_of(" \t");
    if (b == std::string_view::npos) return "";
    const std::size_t e = text.find_last_not_of(" \t");
    return std::string(text.substr(b, e - b + 1));
}

std::string lower(std::string text) {
    // tolower is undefined for negative values, which a plain char above 0x7f can be, hence the
    // cast to unsigned char.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The host and port of an absolute URL of this plain-HTTP server's scheme, or
// empty text: a page served over https (another server, whatever its name)
// is another origin.
std::string http_url_authority(const std::string& url) {
    const std::size_t scheme_end = url.find("://");
    if (scheme_end == std::string::npos || lower(url.substr(0, scheme_end)) != "http") return "";
    const std::size_t start = scheme_end + 3;
    const std::size_t end = url.find_first_of("/?#", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

// path.Clean for an absolute path: no ".", "..", or doubled slashes.
std::string clean_path(const std::string& path) {
    std::vector<std::string> parts;
    // Starts past the leading slash, which the path must have. "/a/../b/" pushes a, pops it,
    // pushes b and gives "/b/"; a ".." at the root has nothing to pop and is dropped.
    std::size_t start = 1;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out;
    for (const std::string& p : parts) out += "/" + p;
    if (out.empty()) return "/";
    if (path.size() > 1 && path.back() == '/' && out != "/") out += "/";
    return out;
}

// Browsers read a backslash as a slash, so "/\\host/x" would name another
// server; encoded slashes count as slashes too.
std::string as_plain_slashes(const std::string& path) {
    std::string out;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const std::string_view rest(path.data() + i, path.size() - i);
        // Decoding is a single pass: "%252f" holds no match and stays as it is.
        const bool encoded = rest.size() >= 3 && rest[0] == '%' &&
                             (lower(std::string(rest.substr(1, 2))) == "2f" ||
                              lower(std::string(rest.substr(1, 2))) == "5c");
        if (encoded) i += 2;
        out.push_back(encoded || path[i] == '\\' ? '/' : path[i]);
    }
    return out;
}

// A Location path as it goes out: bytes a browser would drop or rewrite
// (control characters, blanks, anything outside ASCII) percent-encoded.
std::string location_path(const std::string& path) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        // '%' passes through, so escapes already in the path are not encoded twice. A space
        // becomes "%20" and the byte 0xC3 becomes "%C3".
        if (c <= 0x20 || c >= 0x7f) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> WebRequest::cookie(const std::string& name) const {
    return request_cookie(http, name);
}

std::optional<std::string> request_cookie(const httplib::Request& http, const std::string& name) {
    const std::size_t count = http.get_header_value_count("Cookie");
    for (std::size_t i = 0; i < count; ++i) {
        const std::string header = http.get_header_value("Cookie", i);
        std::size_t start = 0;
        while (start < header.size()) {
            std::size_t end = header.find(';', start);
            if (end == std::string::npos) end = header.size();
            const std::string pair = trim(std::string_view(header).substr(start, end - start));
            // Splits at the first '=', so a value may itself contain one. The name must match
            // exactly, case included.
            const std::size_t eq = pair.find('=');
            if (eq != std::string::npos && pair.substr(0, eq) == name) {
                std::string value = pair.substr(eq + 1);
                // The size check keeps a lone quote from counting as both the opening and the
                // closing one.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                    value = value.substr(1, value.size() - 2);
                return value;
            }
            start = end + 1;
        }
    }
    return std::nullopt;
}

void set_session_cookie(httplib::Response& res, const std::string& value) {
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=" + value + kCookieAttributes);
}

void delete_session_cookie(httplib::Response& res) {
    res.set_header("Set-Cookie", std::string(kSessionCookie) + "=; Max-Age=0" + kCookieAttributes);
}

std::string resolve_redirect(const std::string& request_path, const std::string& target) {
    if (target.find("://") != std::string::npos) return target;
    std::string path = target;
    if (path.empty() || path.front() != '/') {
        const std::string base = request_path.empty() ? "/" : request_path;
        // Keeps the request path up to its last slash: "edit" from "/a/b" becomes "/a/edit".
        path = base.substr(0, base.rfind('/') + 1) + path;
    }
    // Slashes must be made plain before cleaning: "/\\host/x" turns into "//host/x", which
    // clean_path reduces to "/host/x". In the other order the doubled slash would reach the
    // browser.
    return location_path(clean_path(as_plain_slashes(path)));
}

void redirect(httplib::Response& res, const std::string& request_path, const std::string& target) {
    res.status = 302;
    res.set_header("Location", resolve_redirect(request_path, target));
}

bool same_origin(const httplib::Request& req) {
    const std::string host = lower(req.get_header_value("Host"));
    // Without this check, a request with no Host and no usable Origin would compare empty text
    // with empty text and pass.
    if (host.empty()) return false;
    const std::string source =
        req.has_header("Origin") ? req.get_header_value("Origin") : req.get_header_value("Referer");
    // An Origin of "null" has no "://", so it yields empty text and cannot equal the non-empty
    // host.
    return lower(http_url_authority(source)) == host;
}

// The default argument is evaluated where the call stands, so a plain logEntry() logs the name of
// the function calling it.
void logEntry(const char* caller) {
    if (!Quiet) LOG(INFO) << "Handling request: " << caller;
}

}  // namespace webui
