#pragma once

#include <sys/types.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "file_replace/file_replace.h"

namespace webui {

// The whole content of a file as bytes, nothing trimmed; nullopt when it cannot
// be read.
std::optional<std::string> read_file(const std::string& path);

// Files are replaced whole (see file_replace.h).
using file_replace::replace_file;

// The shared settings writer: content and one line feed, mode 0666 for a new
// file. A file that cannot be written is logged and left as it was; false then.
bool writeToFile(const std::string& fileName, const std::string& content);

// A file's JSON content, or null when it cannot be read or is not valid JSON.
// getJsonConfig logs a file that cannot be read; read_json_quietly logs nothing.
nlohmann::json getJsonConfig(const std::string& file);
nlohmann::json read_json_quietly(const std::string& file);

// A text member of a JSON object, or nullopt when the value is no object or the
// member is absent or not a text.
std::optional<std::string> json_text_member(const nlohmann::json& object, const std::string& key);

}  // namespace webui
