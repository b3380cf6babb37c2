/*
 * Collects the fields and files of one HTTP request into a Form. read takes the query fields
 * first, then the body: multipart bodies go part by part through read_multipart, others are
 * gathered whole and parsed if they are URL-encoded. Query and body fields stay in separate maps,
 * and the lookup methods differ in which map they ask first. File bytes start in memory and move
 * to a temporary file once the shared memory budget is used up; the destructor deletes those
 * files.
 */
#include "form.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/root_path.h"

namespace webui {

namespace {

// Like the usual form parsers: up to 32 MiB of a multipart body is kept in
// memory, the rest of large files goes to temporary files; a URL-encoded body
// is kept whole up to 10 MiB.
constexpr std::size_t kMultipartMemory = 32u << 20;
constexpr std::size_t kUrlencodedLimit = 10u << 20;

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string url_decode(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out.push_back(' ');
        } else if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
                   hex_value(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

bool body_method(const std::string& method) {
    return method == "POST" || method == "PUT" || method == "PATCH";
}

// The prefix must be given in lower case, since only text is lowered. Matching a prefix lets a
// Content-Type with "; charset=..." after it pass.
bool starts_with_ci(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

bool write_all(int fd, const char* data, std::size_t len) {
    while (len > 0) {
        const ssize_t n = write(fd, data, len);
        if (n <= 0) return false;
        data += n, len -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::multimap<std::string, std::string> parse_urlencoded(const std::string& text) {
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    // Ends after the last pair: for "a&&b=", start goes 0, 2, 3, 6. The empty pair at 2 is
    // skipped, and both a and b get an empty value.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view pair(text.data() + start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            // Splitting comes before decoding, so an encoded "%3D" or "%26" stays part of its name
            // or value. Without "=", eq is npos and the whole pair is the name.
            fields.emplace(url_decode(pair.substr(0, eq)),
                           eq == std::string_view::npos ? "" : url_decode(pair.substr(eq + 1)));
        }
        start = end + 1;
    }
    return fields;
}

Form::~Form() {
    for (const auto& [name, file] : files_)
        if (!file.temp_path.empty()) unlink(file.temp_path.c_str());
}

bool Form::read(const httplib::Request& req, const httplib::ContentReader* reader) {
    query_.insert(req.params.begin(), req.params.end());
    if (!body_method(req.method) || reader == nullptr) return true;
    const std::string type = req.get_header_value("Content-Type");
    if (req.is_multipart_form_data()) return read_multipart(*reader);
    std::string body;
    const bool whole = (*reader)([&](const char* data, std::size_t len) {
        // Returning false makes the library stop reading, which then shows as whole being false.
        if (body.size() + len > kUrlencodedLimit) return false;
        body.append(data, len);
        return true;
    });
    // A body of another type is read to its end but gives no fields, and that is not an error.
    if (whole && starts_with_ci(type, "application/x-www-form-urlencoded"))
        body_ = parse_urlencoded(body);
    return whole;
}

bool Form::read_multipart(const httplib::ContentReader& reader) {
    multipart_ = true;
    // Bytes held in memory by all parts together, fields and files alike.
    std::size_t in_memory = 0;
    FormFile* file = nullptr;
    std::string* field = nullptr;
    int spill_fd = -1;
    const auto close_spill = [&] {
        if (spill_fd >= 0) close(spill_fd);
        spill_fd = -1;
    };
    // A file that cannot be spilled (no room left) is dropped, and the rest of
    // it read and discarded, so the page can say why rather than the request
    // failing.
    const auto drop_file = [&] {
        // Read first, because close and unlink may overwrite errno.
        file->error = std::strerror(errno);
        close_spill();
        if (!file->temp_path.empty()) unlink(file->temp_path.c_str());
        file->temp_path.clear();
        // Swapping with an empty string gives up the buffer, which clear would keep.
        std::string().swap(file->data);
        return true;
    };
    const bool ok = reader(
        [&](const httplib::MultipartFormData& part) {
            // A new part header is the only sign that the part before has ended.
            close_spill();
            file = nullptr, field = nullptr;
            if (part.filename.empty()) {
                // Elements of a multimap do not move when others are inserted, so this pointer and
                // the one to the file stay valid while the part's data arrives.
                field = &body_.emplace(part.name, "")->second;
            } else {
                file =
                    &files_
                         .emplace(part.name, FormFile{part.filename, part.content_type, "", "", ""})
                         ->second;
            }
            return true;
        },
        [&](const char* data, std::size_t len) {
            if (field != nullptr) {
                // Fields are not spilled to disk, so one that goes over the budget fails the whole
                // request.
                if (in_memory + len > kMultipartMemory) return false;
                in_memory += len;
                field->append(data, len);
                return true;
            }
            if (file == nullptr) return false;
            // The file was dropped earlier; its remaining bytes are accepted and thrown away.
            if (!file->error.empty()) return true;
            // Once a file has gone to disk it stays there, even if memory is free again. With 30
            // MiB already held, a second file keeps its first 2 MiB in memory and spills at the
            // chunk that would pass 32 MiB.
            if (spill_fd < 0 && file->temp_path.empty() && in_memory + len <= kMultipartMemory) {
                in_memory += len;
                file->data.append(data, len);
                return true;
            }
            if (spill_fd < 0) {
                std::string path = platform::root_path("/tmp/quillon-upload-XXXXXX");
                // mkostemp writes the name it chose over the X characters in path.
                spill_fd = mkostemp(path.data(), O_CLOEXEC);
                if (spill_fd < 0) return drop_file();
                // Set before the first write, so that drop_file and the destructor can find the
                // file to delete.
                file->temp_path = path;
                in_memory -= file->data.size();
                // The bytes gathered so far go first, then the current chunk below, which keeps
                // the file in order.
                if (!write_all(spill_fd, file->data.data(), file->data.size())) return drop_file();
                std::string().swap(file->data);
            }
            return write_all(spill_fd, data, len) || drop_file();
        });
    close_spill();
    return ok;
}

const std::string* Form::first(const Fields& fields, const std::string& name) {
    // lower_bound finds the first of several equal names in the order they were added; find could
    // return another one.
    const auto it = fields.lower_bound(name);
    return it == fields.end() || it->first != name ? nullptr : &it->second;
}

std::string Form::posted(const std::string& name) const {
    const std::string* v = first(body_, name);
    return v != nullptr ? *v : "";
}

std::string Form::value(const std::string& name) const {
    const Fields& before = multipart_ ? query_ : body_;
    const Fields& after = multipart_ ? body_ : query_;
    // A field that is present but empty still wins here, because presence is tested and not
    // content.
    if (const std::string* v = first(before, name)) return *v;
    if (const std::string* v = first(after, name)) return *v;
    return "";
}

std::string Form::value_posted_first(const std::string& name) const {
    if (const std::string* v = first(body_, name)) return *v;
    if (const std::string* v = first(query_, name)) return *v;
    return "";
}

// The pointer refers into this form and is valid only as long as the form lives.
const FormFile* Form::file(const std::string& name) const {
    const auto it = files_.lower_bound(name);
    return it == files_.end() || it->first != name ? nullptr : &it->second;
}

}  // namespace webui
