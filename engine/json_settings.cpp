#include "json_settings.h"

#include <cstring>
#include <fstream>
#include <iterator>

#include "json_text/json_text.h"
#include "platform/root_path.h"

bool GetJsonString(const char* path, const char* key, std::string& value) {
    if (path == nullptr || key == nullptr) return false;
    std::ifstream in(platform::root_path(path), std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const size_t start = at + std::strlen(key) + 3;
    value = start > text.size() ? std::string() : json_text::read_string(text, start).value;
    return true;
}
