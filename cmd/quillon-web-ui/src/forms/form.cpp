/*
 * Collects a request's fields and files into a Form while holding the request to limits on field
 * count, field bytes, file size and memory. Fields are charged to count, which records a refusal
 * when a limit is passed; file parts ask keep_in_memory for room in the server-wide body memory
 * and go through spill to a temporary file when there is none. charged_ is what this form has
 * taken from that memory, and charged_current_ is the share of the file now arriving. The
 * destructor returns what is left of the charge and deletes the temporary files.
 */
#include "forms/form.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "file_replace/file_replace.h"
#include "platform/root_path.h"
#include "server/body_limits.h"
#include "server/body_memory.h"
#include "server/head_check.h"

namespace webui {

namespace {

// Up to 32 MiB of a multipart body is kept in memory, as long as the server's
// body memory has room; the rest of large files goes to temporary files.
constexpr std::size_t kMultipartMemory = 32u << 20;
// What a part's boundary line and headers cost besides the names they carry.
constexpr std::size_t kPartFraming = 64;
// A request that held this much in memory hands it back to the system.
constexpr std::size_t kTrimAfter = 1u << 20;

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

// Only text is lowered, so the prefix has to be lower case already.
bool starts_with_ci(const std::string& text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::multimap<std::string, std::string> parse_urlencoded(const std::string& text) {
    std::multimap<std::string, std::string> fields;
    std::size_t start = 0;
    // The <= lets an empty text take one harmless round: end is 0, the pair is empty, and start
    // becomes 1.
    while (start <= text.size()) {
        std::size_t end = text.find('&', start);
        if (end == std::string::npos) end = text.size();
        const std::string_view pair(text.data() + start, end - start);
        if (!pair.empty()) {
            const std::size_t eq = pair.find('=');
            // Names and values are decoded after the split, so an encoded "&" or "=" inside them
            // does not divide a pair.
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
    // The file bytes are freed before their charge is given back, so another request is not
    // promised memory still in use here.
    files_.clear();
    if (charged_ == 0) return;
    body_memory().give_back(charged_);
    if (charged_ >= kTrimAfter) malloc_trim(0);
}

void Form::refuse(int status, std::string text) { refusal_ = {status, std::move(text)}; }

// Totals run over the whole request, and a call may add to just one of them. On false the refusal
// is already set, so callers only have to stop reading.
bool Form::count(std::size_t fields, std::size_t bytes) {
    fields_ += fields;
    field_bytes_ += bytes;
    if (fields_ > kMaxFormFields) return refuse(413, "413 the form has too many fields\n"), false;
    if (field_bytes_ > kMaxFormFieldBytes) return refuse(413, "413 the form is too large\n"), false;
    return true;
}

bool Form::read(const httplib::Request& req, const httplib::ContentReader* reader) {
    query_.insert(req.params.begin(), req.params.end());
    if (!body_method(req.method) || reader == nullptr) return true;
    // The length is that of the whole body, not of one part; 0 stands for not declared.
    size_hint_ = declared_body_length(req).value_or(0);
    if (req.is_multipart_form_data()) return read_multipart(req, *reader);
    std::string body;
    // The cap keeps a large declared length from reserving more than a form body may hold.
    body.reserve(std::min(size_hint_, kMaxFormFieldBytes));
    const bool whole = (*reader)([&](const char* data, std::size_t len) {
        // Counted before the append, so the body does not grow past the limit.
        if (!count(0, len)) return false;
        body.append(data, len);
        return true;
    });
    if (!whole) return false;
    if (!starts_with_ci(req.get_header_value("Content-Type"), "application/x-www-form-urlencoded"))
        return true;
    // Empty pairs count too: no page's form has this many.
    if (!count(static_cast<std::size_t>(std::count(body.begin(), body.end(), '&')) + 1, 0))
        return false;
    body_ = parse_urlencoded(body);
    return true;
}

// Makes sure data has room for more bytes, charging any growth to the body memory. False means the
// file must go to disk, either because this form's share is used up or because the server has no
// room left.
bool Form::keep_in_memory(std::string& data, std::size_t more) {
    const std::size_t needed = data.size() + more;
    // Room already charged, or the small buffer inside the string itself, needs no new charge.
    if (needed <= data.capacity()) return true;
    // What this form may still use, leaving out the files before this one. If a declared 30 MiB
    // body gave its first file 30 MiB, the next file's share is 2 MiB; the declared length is
    // above that, so the file spills as soon as it needs room.
    const std::size_t share = kMultipartMemory - (charged_ - charged_current_);
    // A body declared larger than the room it could have goes to disk at once.
    if (needed > share || size_hint_ > share) return false;
    // The declared length gives the file its room at once; without one the
    // room doubles as it fills.
    const std::size_t want =
        std::clamp(size_hint_ > 0 ? size_hint_ : 2 * charged_current_, needed, share);
    // Only the growth is taken. It is above zero, since want is at least needed, which is more
    // than the capacity and so more than the current charge.
    if (!body_memory().take(want - charged_current_)) return false;
    charged_ += want - charged_current_;
    charged_current_ = want;
    data.reserve(want);
    return true;
}

// Moves the file's bytes to a new temporary file. On failure fd and temp_path keep whatever was
// set, and drop_file relies on them to close and delete.
bool Form::spill(FormFile& file, int& fd) {
    std::string path = platform::root_path("/tmp/quillon-upload-XXXXXX");
    fd = mkostemp(path.data(), O_CLOEXEC);
    if (fd < 0) return false;
    file.temp_path = path;
    if (!file_replace::write_all(fd, {file.data.data(), file.data.size()})) return false;
    // A failed write returns before this step; drop_file then does the release instead.
    release_memory(file);
    return true;
}

void Form::release_memory(FormFile& file) {
    file.data = std::string();
    body_memory().give_back(charged_current_);
    // Lowered by the same amount, or the destructor would give these bytes back a second time.
    charged_ -= charged_current_;
    charged_current_ = 0;
}

bool Form::read_multipart(const httplib::Request& req, const httplib::ContentReader& reader) {
    multipart_ = true;
    FormFile* file = nullptr;
    std::string* field = nullptr;
    std::optional<PartLimit> limit;
    std::size_t part_bytes = 0;
    int spill_fd = -1;
    const auto end_part = [&] {
        if (spill_fd >= 0) close(spill_fd);
        spill_fd = -1;
        // Ends only the current share: charged_ still includes the finished file, whose bytes stay
        // in memory until the form is destroyed.
        charged_current_ = 0;
    };
    // A file that cannot be spilled (no room left) is dropped, and the rest of
    // it read and discarded, so the page can say why rather than the request
    // failing.
    const auto drop_file = [&] {
        // Saved before close and unlink, either of which may change errno.
        file->error = std::strerror(errno);
        if (spill_fd >= 0) close(spill_fd);
        spill_fd = -1;
        if (!file->temp_path.empty()) unlink(file->temp_path.c_str());
        file->temp_path.clear();
        release_memory(*file);
        return true;
    };
    const bool ok = reader(
        [&](const httplib::MultipartFormData& part) {
            end_part();
            file = nullptr, field = nullptr, part_bytes = 0;
            // Names and framing count as well, so a body made of many empty parts still reaches a
            // limit.
            if (!count(1, part.name.size() + part.filename.size() + part.content_type.size() +
                              kPartFraming))
                return false;
            limit.reset();
            if (part.filename.empty()) {
                // The pointer stays good while later parts are added, because multimap elements do
                // not move.
                field = &body_.emplace(part.name, "")->second;
            } else {
                file =
                    &files_
                         .emplace(part.name, FormFile{part.filename, part.content_type, "", "", ""})
                         ->second;
                // Looked up by route and field name; when there is no entry, only the general
                // limits apply.
                limit = part_limit_for(req.path, part.name);
            }
            return true;
        },
        [&](const char* data, std::size_t len) {
            if (field != nullptr) {
                if (!count(0, len)) return false;
                field->append(data, len);
                return true;
            }
            if (file == nullptr) return false;
            // Counted ahead of the error check below, so a file that was dropped is still refused
            // once it passes its limit.
            part_bytes += len;
            // Refused as soon as it is too large: the rest is never read.
            if (limit && part_bytes > limit->bytes) {
                refuse(413, std::string("413 ") + limit->refusal + "\n");
                return false;
            }
            if (!file->error.empty()) return true;
            // A non-empty temp_path means the file has already spilled, and it does not return to
            // memory.
            if (spill_fd < 0 && file->temp_path.empty() && keep_in_memory(file->data, len)) {
                file->data.append(data, len);
                return true;
            }
            // spill writes the bytes gathered so far, and the current chunk follows below, so the
            // file keeps its order.
            if (spill_fd < 0 && !spill(*file, spill_fd)) return drop_file();
            // drop_file returns true, so a full disk costs this file but not the request.
            return file_replace::write_all(spill_fd, {data, len}) || drop_file();
        });
    // Closes the last part's file, for which no further header arrives, and also runs when reading
    // stopped early.
    end_part();
    return ok;
}

const std::string* Form::first(const Fields& fields, const std::string& name) {
    // Gives the first of several fields with one name, in the order they were added.
    const auto it = fields.lower_bound(name);
    return it == fields.end() || it->first != name ? nullptr : &it->second;
}

std::string Form::posted(const std::string& name) const {
    const std::string* v = first(body_, name);
    return v != nullptr ? *v : "";
}

std::string Form::value(const std::string& name) const {
    // Only the order of the two maps depends on the kind of body; a name found in the first hides
    // the same name in the second.
    const Fields& before = multipart_ ? query_ : body_;
    const Fields& after = multipart_ ? body_ : query_;
    if (const std::string* v = first(before, name)) return *v;
    if (const std::string* v = first(after, name)) return *v;
    return "";
}

std::string Form::value_posted_first(const std::string& name) const {
    if (const std::string* v = first(body_, name)) return *v;
    if (const std::string* v = first(query_, name)) return *v;
    return "";
}

// The result points into files_, so it must not be used after the form is gone. Its error member
// should be looked at before its bytes, since a dropped file is still listed.
const FormFile* Form::file(const std::string& name) const {
    const auto it = files_.lower_bound(name);
    return it == files_.end() || it->first != name ? nullptr : &it->second;
}

}  // namespace webui
