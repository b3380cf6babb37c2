/*
 * Looks up one string value in a settings file by plain text search, without parsing the JSON
 * around it.
 */
#include "json_settings.h"

#include <cstring>

#include "json_text/json_text.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

bool GetJsonString(const char* path, const char* key, std::string& value) {
    if (path == nullptr || key == nullptr) return false;
    std::string text;
    if (small_file::read(platform::root_path(path), small_file::kSettingsLimit, text) !=
        small_file::outcome::read)
        return false;
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const size_t start = at + std::strlen(key) + 3;
    // A file that ends right after the key gives an empty value and still counts as found.
    value = start > text.size() ? std::string() : json_text::read_string(text, start).value;
    return true;
}
