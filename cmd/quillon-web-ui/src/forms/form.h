#pragma once

#include <httplib.h>

#include <map>
#include <string>
#include <vector>

namespace webui {

// A file sent in a multipart form. Small files stay in memory; the rest of a
// large one goes to a temporary file that lives as long as the form.
struct FormFile {
    std::string filename;  // as the browser sent it
    std::string content_type;
    std::string data;       // the bytes, unless spilled
    std::string temp_path;  // the file holding the bytes when spilled
    std::string error;      // why the bytes could not be kept (no room for the spill file)
};

// Why a body was not read whole: the answer to send instead of the page.
struct FormRefusal {
    int status = 400;
    std::string text = "400 bad request\n";
};

// Bounds on the fields of a body: every byte counts, names and framing too,
// so that many small fields cost no more than a few large ones.
inline constexpr std::size_t kMaxFormFields = 256;
inline constexpr std::size_t kMaxFormFieldBytes = 64 * 1024;

// The fields of one request: those of the URL query and those posted in the
// body (URL-encoded or multipart), kept apart.
class Form {
  public:
    Form() = default;
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Reads the body of a POST, PUT or PATCH request; other requests post
    // nothing. False when the body could not be read whole (refusal() says
    // what to answer); reading stops at the first bound broken.
    bool read(const httplib::Request& req, const httplib::ContentReader* reader);
    const FormRefusal& refusal() const { return refusal_; }

    // The field's first value in the body; empty when absent.
    std::string posted(const std::string& name) const;
    // The field's first value in the whole form: a URL-encoded body's fields
    // come before the query's, a multipart body's after them.
    std::string value(const std::string& name) const;
    // The field's first value, the body's before the query's whatever the kind
    // of body: what the user posted wins over what the address carried.
    std::string value_posted_first(const std::string& name) const;
    // A file field of a multipart body, or nullptr.
    const FormFile* file(const std::string& name) const;

  private:
    using Fields = std::multimap<std::string, std::string>;
    bool read_multipart(const httplib::Request& req, const httplib::ContentReader& reader);
    bool count(std::size_t fields, std::size_t bytes);
    bool keep_in_memory(std::string& data, std::size_t more);
    // Moves a file's bytes so far to a spill file; false (errno set) when
    // there is no room for it.
    bool spill(FormFile& file, int& fd);
    // Drops the bytes a file holds in memory and gives their room back.
    void release_memory(FormFile& file);
    void refuse(int status, std::string text);
    static const std::string* first(const Fields& fields, const std::string& name);

    Fields query_;
    Fields body_;
    bool multipart_ = false;
    std::multimap<std::string, FormFile> files_;
    FormRefusal refusal_;
    std::size_t fields_ = 0;
    std::size_t field_bytes_ = 0;
    // The declared length of the body: an in-memory file is given its room
    // at once rather than doubled as it grows.
    std::size_t size_hint_ = 0;
    // Taken from the server's body memory for in-memory files: all of them,
    // and the one arriving now.
    std::size_t charged_ = 0;
    std::size_t charged_current_ = 0;
};

// Parses "a=1&b=x+y" into decoded name/value pairs.
std::multimap<std::string, std::string> parse_urlencoded(const std::string& text);

}  // namespace webui
