// The web UI's handling of a request's head and path: the checks made before
// a body is read, the front controller's gates and the redirects it answers.
//
// Input: four parts cut by "%%" lines: the method, the request target as the
// request line carries it, a redirect target, and header lines "Name: value".

#include <httplib.h>

#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "server/front_controller.h"
#include "server/head_check.h"
#include "server/http_limits.h"
#include "server/web_request.h"

namespace {

bool has_dot_segment(std::string_view path) {
    for (size_t start = 0; start < path.size();) {
        size_t end = path.find('/', start);
        if (end == path.npos) end = path.size();
        const std::string_view segment = path.substr(start, end - start);
        if (segment == "." || segment == "..") return true;
        start = end + 1;
    }
    return false;
}

bool contains_ci(std::string text, std::string_view part) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text.find(part) != std::string::npos;
}

// A relative or absolute-path target always leads to a path of this server.
void check_location(const std::string& request_path, const std::string& target) {
    const std::string location = webui::resolve_redirect(request_path, target);
    if (target.find("://") != std::string::npos) return;
    FUZZ_CHECK(!location.empty() && location[0] == '/');
    FUZZ_CHECK(location.size() == 1 || location[1] != '/');
    FUZZ_CHECK(location.find("//") == std::string::npos);
    for (const char ch : location) {
        const auto c = static_cast<unsigned char>(ch);
        FUZZ_CHECK(c > 0x20 && c < 0x7F && c != '\\');
    }
    FUZZ_CHECK(!has_dot_segment(location));
    FUZZ_CHECK(!contains_ci(location, "%2f") && !contains_ci(location, "%5c"));
}

// The same path asked for as a browser on this device asks: a plain GET and
// a POST with its own origin and no body pass the head check.
void check_benign_heads(const std::string& path) {
    if (path.size() > webui::http_limits::kPathBytes) return;
    for (const char* method : {"GET", "POST"}) {
        httplib::Request req;
        req.method = method;
        req.path = path;
        req.headers.emplace("Host", "localhost");
        req.headers.emplace("Origin", "http://localhost");
        FUZZ_CHECK(webui::check_head(req).kind != webui::HeadVerdict::refuse);
    }
}

// Without a session only the login pages are served, with one every page but
// those; a pending reboot leaves only the reboot pages, an update under way
// only its progress page (to a session).
void check_gates(const std::string& path) {
    const bool login = path.find("login") != std::string::npos;
    const bool routed = webui::route_for(path) != nullptr;
    for (const bool session : {false, true}) {
        for (const bool reboot : {false, true}) {
            for (const bool update : {false, true}) {
                const bool reaches =
                    routed && login != session &&
                    (!reboot || path.find("reboot") != std::string::npos) &&
                    (!session || !update || path.find("update-progress") != std::string::npos);
                FUZZ_CHECK((webui::front_gate({path, session, reboot, update}) ==
                            webui::Gate::page) == reaches);
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const auto parts = fuzz::parts(data, size, 4);
    httplib::Request req;
    req.method = parts[0];
    req.target = parts[1];
    // The library decodes the path from the target, up to its query.
    req.path = httplib::detail::decode_url(req.target.substr(0, req.target.find('?')), false);
    for (const std::string_view text : fuzz::split(parts[3], '\n')) {
        const size_t colon = text.find(':');
        if (colon == text.npos) continue;
        const size_t value = text.find_first_not_of(' ', colon + 1);
        req.headers.emplace(std::string(text.substr(0, colon)),
                            value == text.npos ? "" : std::string(text.substr(value)));
    }

    const webui::HeadVerdict verdict = webui::check_head(req);
    if (verdict.kind == webui::HeadVerdict::refuse) {
        FUZZ_CHECK(verdict.status >= 400 && verdict.status < 500 && !verdict.text.empty());
    } else if (req.method != "GET" && req.method != "HEAD") {
        // Only a POST goes on, and only from a page here.
        FUZZ_CHECK(req.method == "POST" && webui::same_origin(req));
    }
    if (verdict.kind == webui::HeadVerdict::read_body)
        FUZZ_CHECK(webui::declared_body_length(req).has_value());

    check_benign_heads(req.path);
    check_gates(req.path);
    check_location(req.path, parts[2]);
    check_location(parts[2], "login");
    return 0;
}
