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

// The fields of one request: those of the URL query and those posted in the
// body (URL-encoded or multipart), kept apart.
class Form {
  public:
    Form() = default;
    ~Form();
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Reads the body of a POST, PUT or PATCH request; other requests post
    // nothing. False when the body could not be read whole.
    bool read(const httplib::Request& req, const httplib::ContentReader* reader);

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
    bool read_multipart(const httplib::ContentReader& reader);
    static const std::string* first(const Fields& fields, const std::string& name);

    Fields query_;
    Fields body_;
    bool multipart_ = false;
    std::multimap<std::string, FormFile> files_;
};

// Parses "a=1&b=x+y" into decoded name/value pairs.
std::multimap<std::string, std::string> parse_urlencoded(const std::string& text);

}  // namespace webui
