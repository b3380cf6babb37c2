// The web UI's form reader (query, URL-encoded and multipart bodies) and its
// cookie reader.
//
// Input: four parts cut by "%%" lines: the query text, the Content-Type of a
// POST, its body, and a Cookie header. In a multipart body each line is one
// part: name, file name and data cut by tabs (no file name: a plain field).

#include <httplib.h>
#include <strings.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "form.h"
#include "fuzz_input.h"
#include "web_request.h"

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

struct Part {
    std::string name, filename, data;
};

std::vector<Part> multipart_parts(std::string_view body) {
    std::vector<Part> parts;
    for (const std::string_view line : fuzz::split(body, '\n')) {
        const auto fields = fuzz::split(line, '\t');
        parts.push_back({std::string(fields[0]), fields.size() > 2 ? std::string(fields[1]) : "",
                         std::string(fields.back())});
    }
    return parts;
}

// The HTTP library hands the body over in pieces of its own choosing.
bool deliver(const std::string& data, const httplib::ContentReceiver& receive) {
    const size_t half = data.size() / 2;
    return receive(data.data(), half) && receive(data.data() + half, data.size() - half);
}

void check_form(const std::string& query, const std::string& type, const std::string& body) {
    httplib::Request req;
    req.method = "POST";
    req.headers.emplace("Content-Type", type);
    const Fields query_fields = webui::parse_urlencoded(query);
    req.params.insert(query_fields.begin(), query_fields.end());
    const std::vector<Part> parts = multipart_parts(body);
    const httplib::ContentReader reader(
        [&](httplib::ContentReceiver receive) { return deliver(body, receive); },
        [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receive) {
            for (const Part& p : parts) {
                httplib::MultipartFormData head{p.name, "", p.filename, "text/plain"};
                if (!header(head) || !deliver(p.data, receive)) return false;
            }
            return true;
        });
    webui::Form form;
    if (!form.read(req, &reader)) {
        // Only a body beyond the bounds on a form's fields and bytes is refused
        // (each part's type and framing count besides the text of its line).
        const std::size_t fields =
            req.is_multipart_form_data()
                ? parts.size()
                : static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) + 1;
        FUZZ_CHECK(form.refusal().status == 413 &&
                   (fields > webui::kMaxFormFields ||
                    body.size() + parts.size() * 128 > webui::kMaxFormFieldBytes));
        return;
    }

    // A value read back equals what was sent: the first of its name; what was
    // posted wins over what the address carried.
    std::map<std::string, std::string> body_first;
    if (req.is_multipart_form_data()) {
        std::map<std::string, const Part*> first_file;
        for (const Part& p : parts) {
            if (p.filename.empty())
                body_first.emplace(p.name, p.data);
            else
                first_file.emplace(p.name, &p);
        }
        for (const auto& [name, p] : first_file) {
            const webui::FormFile* file = form.file(name);
            FUZZ_CHECK(file != nullptr && file->filename == p->filename && file->data == p->data);
        }
    } else if (type.size() >= 33 &&
               strncasecmp(type.c_str(), "application/x-www-form-urlencoded", 33) == 0) {
        for (const auto& [name, value] : webui::parse_urlencoded(body))
            body_first.emplace(name, value);
    }
    for (const auto& [name, value] : body_first) FUZZ_CHECK(form.posted(name) == value);
    for (const auto& [name, value] : query_fields) {
        const auto posted = body_first.find(name);
        FUZZ_CHECK(form.value_posted_first(name) ==
                   (posted != body_first.end() ? posted->second : query_fields.find(name)->second));
    }
}

void check_cookie(const std::string& header) {
    httplib::Request req;
    req.headers.emplace("Cookie", header);
    if (const auto value = webui::request_cookie(req, webui::kSessionCookie))
        FUZZ_CHECK(value->find(';') == std::string::npos);
    // A session cookie among any others is found whole. (The HTTP library
    // hands header values over as C strings: they end at a zero byte.)
    if (header.find(webui::kSessionCookie) != std::string::npos ||
        header.find('\0') != std::string::npos)
        return;
    const std::string session(100, 'q');
    httplib::Request with_session;
    with_session.headers.emplace("Cookie", header + "; " + webui::kSessionCookie + "=" + session);
    FUZZ_CHECK(webui::request_cookie(with_session, webui::kSessionCookie) == session);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    const auto parts = fuzz::parts(data, size, 4);
    check_urlencoded_round_trip(parts[0]);
    check_urlencoded_round_trip(parts[2]);
    check_form(parts[0], parts[1], parts[2]);
    check_cookie(parts[3]);
    return 0;
}
