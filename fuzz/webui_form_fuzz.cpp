// The web UI's form reader (query, URL-encoded and multipart bodies) behind
// the HTTP library's parsing of the request's bytes, and its cookie reader.
//
// Input: four parts cut by "%%" lines: the request's path and query, the
// Content-Type of a POST, its body as sent (a multipart body raw, framing and
// all; "@REPEAT<n>@text@END@" in it stands for the text n times, up to 36 MiB), and a Cookie
// header.

#include <httplib.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "forms/form.h"
#include "fuzz_input.h"
#include "server/body_limits.h"
#include "server/head_check.h"
#include "server/limited_stream.h"
#include "server/raw_headers.h"
#include "server/web_request.h"

namespace {

using Fields = std::multimap<std::string, std::string>;

// Every pair read from any text, encoded again, reads back as it was.
void check_urlencoded_round_trip(const std::string& text) {
    const Fields fields = webui::parse_urlencoded(text);
    std::string encoded;
    for (const auto& [name, value] : fields)
        encoded += (encoded.empty() ? "" : "&") + fuzz::percent_encoded(name) + "=" +
                   fuzz::percent_encoded(value);
    FUZZ_CHECK(webui::parse_urlencoded(encoded) == fields);
}

// The request as the server serves it: read by the server's own stream from
// a connection, parsed by the HTTP library (head, body, multipart framing) with
// the server's bound on a body, then handed to the form with the library's
// reader.
class FormServer : public httplib::Server {
  public:
    using Check = std::function<void(const httplib::Request&, const httplib::ContentReader&)>;
    explicit FormServer(Check check) {
        set_payload_max_length(webui::largest_body_limit());
        Post(".*", [check](const httplib::Request& req, httplib::Response&,
                           const httplib::ContentReader& reader) { check(req, reader); });
    }

    // The request sent in pieces of changing size, as a network may cut it.
    void serve(const std::string& request) {
        int fds[2];
        FUZZ_CHECK(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0);
        std::thread client([&request, fd = fds[1]] {
            size_t at = 0;
            for (size_t k = 0; at < request.size(); ++k) {
                // Small pieces first, where they cut the head and the first
                // boundary line; then large ones, as a fast client sends.
                const size_t piece =
                    1 + (k * 2654435761u + request.size()) % (k < 16 ? 4096 : 1 << 20);
                const ssize_t n = ::send(fd, request.data() + at,
                                         std::min(piece, request.size() - at), MSG_NOSIGNAL);
                if (n <= 0) break;  // the server stopped reading
                at += static_cast<size_t>(n);
            }
            // All is sent: a body shorter than declared ends here.
            shutdown(fd, SHUT_WR);
            char answer[4096];
            while (recv(fd, answer, sizeof answer, 0) > 0) {
            }
            close(fd);
        });
        {
            webui::LimitedStream stream(fds[0]);
            bool closed = false;
            process_request(stream, true, closed, [&](httplib::Request& req) {
                req.headers = webui::headers_as_sent(stream.head());
                stream.head_complete(webui::declared_body_length(req));
            });
        }
        shutdown(fds[0], SHUT_RDWR);
        client.join();
        close(fds[0]);
    }
};

// "@REPEAT<n>@text@END@" in a body stands for the text n times (up to 36 MiB
// in all), so bodies reach the form's bounds on fields and bytes, an NDI
// file's and, just, the 32 MiB a form may keep in memory.
std::string expanded(const std::string& body) {
    constexpr std::string_view kRepeat = "@REPEAT";
    const size_t at = body.find(kRepeat);
    if (at == std::string::npos) return body;
    size_t digits = at + kRepeat.size();
    size_t times = 0;
    while (digits < body.size() && digits - at - kRepeat.size() < 8 &&
           std::isdigit(static_cast<unsigned char>(body[digits])))
        times = times * 10 + static_cast<size_t>(body[digits++] - '0');
    if (digits == at + kRepeat.size() || digits >= body.size() || body[digits] != '@') return body;
    const size_t text = digits + 1;
    const size_t end = body.find("@END@", text);
    if (end == std::string::npos || (end - text) * times > (36u << 20)) return body;
    std::string out = body.substr(0, at);
    out.reserve(body.size() + (end - text) * times);
    for (size_t i = 0; i < times; ++i) out.append(body, text, end - text);
    out.append(body, end + 5);
    return out;
}

bool boundary_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) ||
           std::string_view("'()+_,-./:=?").find(c) != std::string_view::npos;
}

// Names, file names and types of the plain shape a browser sends.
bool plain_text(std::string_view text, std::string_view also) {
    return std::all_of(text.begin(), text.end(), [&](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || also.find(c) != also.npos;
    });
}

struct Part {
    std::string name, filename, content_type, data;
};

// The parts of a well-formed multipart body, read independently of the HTTP
// library: the boundary line; per part a Content-Disposition line (name, and
// a file name for a file) and at most one Content-Type line, a blank line, the
// data up to CRLF and the boundary; the closing boundary and a CRLF ending
// the body. Nothing for any other body.
std::optional<std::vector<Part>> well_formed_parts(std::string_view body, std::string_view type) {
    constexpr std::string_view kType = "multipart/form-data; boundary=";
    if (!type.starts_with(kType)) return std::nullopt;
    const std::string_view boundary = type.substr(kType.size());
    if (boundary.empty() || boundary.size() > 70 ||
        !std::all_of(boundary.begin(), boundary.end(), boundary_char))
        return std::nullopt;
    const std::string delimiter = "--" + std::string(boundary);
    if (!body.starts_with(delimiter + "\r\n")) return std::nullopt;
    size_t at = delimiter.size() + 2;
    std::vector<Part> parts;
    static const std::regex disposition(
        R"re(Content-Disposition: form-data; name="([^"]+)"(?:; filename="([^"]*)")?)re");
    for (;;) {
        Part p;
        bool named = false, typed = false;
        for (;;) {
            const size_t end = body.find("\r\n", at);
            if (end == body.npos) return std::nullopt;
            // (Longer lines are of no plain shape; the pattern below would
            // recurse once per character.)
            if (end - at > 1024) return std::nullopt;
            const std::string line(body.substr(at, end - at));
            at = end + 2;
            if (line.empty()) break;
            std::smatch m;
            if (!named && std::regex_match(line, m, disposition) &&
                plain_text(m[1].str(), "_-. ") && plain_text(m[2].str(), "_-. /")) {
                named = true;
                p.name = m[1].str();
                p.filename = m[2].str();
            } else if (!typed && line.starts_with("Content-Type: ") && line.size() > 14 &&
                       plain_text(line.substr(14), "/+.-")) {
                typed = true;
                p.content_type = line.substr(14);
            } else {
                return std::nullopt;
            }
        }
        if (!named) return std::nullopt;
        const size_t end = body.find("\r\n" + delimiter, at);
        if (end == body.npos) return std::nullopt;
        p.data = std::string(body.substr(at, end - at));
        parts.push_back(std::move(p));
        at = end + 2 + delimiter.size();
        if (body.substr(at) == "--\r\n") return parts;
        if (body.substr(at, 2) != "\r\n") return std::nullopt;
        at += 2;
    }
}

// Why the form must refuse these parts sent to path, in the order it reads
// them (every part's name, file name, type and framing count against the
// form's bytes, a plain field's data too; an NDI file has a bound of its own);
// empty when it must take them.
std::string refusal_for(const std::vector<Part>& parts, const std::string& path) {
    size_t fields = 0, bytes = 0;
    for (const Part& p : parts) {
        ++fields;
        bytes += p.name.size() + p.filename.size() + p.content_type.size() + 64;
        if (fields > webui::kMaxFormFields) return "413 the form has too many fields\n";
        if (bytes > webui::kMaxFormFieldBytes) return "413 the form is too large\n";
        if (p.filename.empty()) {
            bytes += p.data.size();
            if (bytes > webui::kMaxFormFieldBytes) return "413 the form is too large\n";
        } else if (const auto limit = webui::part_limit_for(path, p.name);
                   limit && p.data.size() > limit->bytes) {
            return std::string("413 ") + limit->refusal + "\n";
        }
    }
    return {};
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::filesystem::file_size(path), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    return text;
}

// What the form read from a well-formed multipart body: each name's first
// plain value and first file exactly as sent, spilled or not.
void check_parts(const webui::Form& form, const std::vector<Part>& parts) {
    std::map<std::string, const Part*> first_field, first_file;
    for (const Part& p : parts) (p.filename.empty() ? first_field : first_file).emplace(p.name, &p);
    for (const auto& [name, p] : first_field) FUZZ_CHECK(form.posted(name) == p->data);
    for (const auto& [name, p] : first_file) {
        const webui::FormFile* file = form.file(name);
        FUZZ_CHECK(file != nullptr && file->filename == p->filename &&
                   file->content_type == p->content_type && file->error.empty());
        FUZZ_CHECK(file->temp_path.empty()
                       ? file->data == p->data
                       : file->data.empty() && file_text(file->temp_path) == p->data);
    }
}

void check_form(const std::string& target, const std::string& type, const std::string& raw_body) {
    // A path of plain characters and the query read and encoded again, so the
    // request line stays one line.
    const size_t question = target.find('?');
    std::string path = target.substr(0, question);
    if (path.empty() || path[0] != '/' || !plain_text(path, "/_-.")) path = "/";
    std::string query;
    if (question != std::string::npos)
        for (const auto& [name, value] : webui::parse_urlencoded(target.substr(question + 1)))
            query += (query.empty() ? "?" : "&") + fuzz::percent_encoded(name) + "=" +
                     fuzz::percent_encoded(value);
    const std::string body = expanded(raw_body);
    const bool one_line_type = type.find_first_of("\r\n") == std::string::npos;
    std::string request = "POST " + path + query + " HTTP/1.1\r\nHost: localhost\r\n" +
                          (one_line_type ? "Content-Type: " + type + "\r\n" : "") +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const auto parts = one_line_type ? well_formed_parts(body, type) : std::nullopt;

    bool served = false;
    FormServer server([&](const httplib::Request& req, const httplib::ContentReader& reader) {
        served = true;
        webui::Form form;
        const bool read = form.read(req, &reader);
        if (parts) {
            const std::string refusal = refusal_for(*parts, req.path);
            FUZZ_CHECK(read == refusal.empty());
            if (!read) FUZZ_CHECK(form.refusal().status == 413 && form.refusal().text == refusal);
            if (read) check_parts(form, *parts);
        } else if (!read) {
            FUZZ_CHECK(form.refusal().status == 400 || form.refusal().status == 413);
        }
        if (!read || req.is_multipart_form_data()) return;
        // A URL-encoded body: each name's first value, and what was posted
        // wins over what the address carried.
        std::map<std::string, std::string> body_first;
        // (The type as the library handed it over: trimmed, or none when it
        // could not be sent as one header line.)
        const std::string sent_type = req.get_header_value("Content-Type");
        if (sent_type.size() >= 33 &&
            strncasecmp(sent_type.c_str(), "application/x-www-form-urlencoded", 33) == 0)
            for (const auto& [name, value] : webui::parse_urlencoded(body))
                body_first.emplace(name, value);
        for (const auto& [name, value] : body_first) FUZZ_CHECK(form.posted(name) == value);
        for (const auto& [name, value] : req.params) {
            const auto posted = body_first.find(name);
            FUZZ_CHECK(form.value_posted_first(name) ==
                       (posted != body_first.end() ? posted->second : req.get_param_value(name)));
        }
    });
    const size_t request_line = request.find("\r\n");
    server.serve(request);
    // The library hands every well-formed request with a short request line to
    // the page.
    if (parts && request_line <= 2048) FUZZ_CHECK(served);
    // Whatever came, no spilled file outlives its form.
    for (const auto& entry : std::filesystem::directory_iterator(fuzz::root().path("/tmp")))
        FUZZ_CHECK(!entry.path().filename().string().starts_with("quillon-upload-"));
}

// The named cookie as a reader must take it, read independently: the header
// cut at ';', each pair trimmed of spaces and tabs, the first pair whose name
// is exactly the one asked for (no prefix, no other case), its value without
// one pair of enclosing double quotes. The HTTP library hands header values
// over as C strings, so the header ends at a zero byte.
std::optional<std::string> named_cookie(std::string_view header, std::string_view name) {
    header = header.substr(0, header.find('\0'));
    for (std::string_view pair : fuzz::split(header, ';')) {
        const size_t first = pair.find_first_not_of(" \t");
        if (first == pair.npos) continue;
        pair = pair.substr(first, pair.find_last_not_of(" \t") - first + 1);
        const size_t eq = pair.find('=');
        if (eq == pair.npos || pair.substr(0, eq) != name) continue;
        std::string_view value = pair.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return std::string(value);
    }
    return std::nullopt;
}

// The session cookie is read exactly as named, from the header as sent and
// with a session added after it; look-alike names ("QuillonSessionX",
// "quillonsession", "XQuillonSession") are never taken for it.
void check_cookie(const std::string& header) {
    const std::string session(100, 'q');
    for (const std::string& sent :
         {header, header + "; " + webui::kSessionCookie + "=" + session}) {
        httplib::Request req;
        req.headers.emplace("Cookie", sent);
        FUZZ_CHECK(webui::request_cookie(req, webui::kSessionCookie) ==
                   named_cookie(sent, webui::kSessionCookie));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::filesystem::create_directories(fuzz::root().path("/tmp"));
    const auto parts = fuzz::parts(data, size, 4);
    check_urlencoded_round_trip(parts[0]);
    check_urlencoded_round_trip(parts[2]);
    check_form(parts[0], parts[1], parts[2]);
    check_cookie(parts[3]);
    return 0;
}
