#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "file_replace/file_replace.h"

namespace webui {

// The whole content of a file as bytes, nothing trimmed; nullopt when it cannot
// be read or is no regular file (never waiting on a FIFO) or larger than any
// file the pages read.
std::optional<std::string> read_file(const std::string& path);

// Files are replaced whole (see file_replace.h).
using file_replace::replace_file;

// The shared settings writer: content and one line feed, mode 0644 for a new
// file. A file that already holds exactly that is not touched; a file that
// cannot be written is logged and left as it was.
void writeToFile(const std::string& fileName, const std::string& content);

// Files the web UI writes are never writable by group or others, whatever
// the file creation mask: a new one gets mode (less the mask), an older one
// loses those bits. write_owned_file writes the content as it stands (*error,
// when given, says why it could not); write_settings_file is writeToFile's
// form (content and a line feed, logged alike). Both replace the file whole
// and return false, the old file kept, when it cannot be written.
bool write_owned_file(const std::string& path, std::string_view content, mode_t mode,
                      std::string* error = nullptr);
bool write_settings_file(const std::string& fileName, const std::string& content);

// A file's JSON content, or null when it cannot be read or is not valid JSON.
// getJsonConfig logs a file that cannot be read; read_json_quietly logs nothing.
nlohmann::json getJsonConfig(const std::string& file);
nlohmann::json read_json_quietly(const std::string& file);

// A text member of a JSON object, or nullopt when the value is no object or the
// member is absent or not a text.
std::optional<std::string> json_text_member(const nlohmann::json& object, const std::string& key);

}  // namespace webui
