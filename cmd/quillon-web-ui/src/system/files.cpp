/*
 * Reads and replaces small files, and parses JSON without throwing on bad input. Writes end in
 * write_owned_file, which stages the content and then commits it. None of these functions takes
 * settings_files_lock(), so a caller that reads, changes and writes back must hold it throughout.
 */
#include "system/files.h"

#include <glog/logging.h>

#include "small_file/limits.h"
#include "small_file/small_file.h"

namespace webui {

std::optional<std::string> read_file(const std::string& path) {
    // The largest file the pages read is the finder's source list.
    std::string content;
    if (small_file::read(path, small_file::kSourceListLimit, content) != small_file::outcome::read)
        return std::nullopt;
    return content;
}

void writeToFile(const std::string& fileName, const std::string& content) {
    // Most rewrites (the device information on every request) change nothing:
    // leave the flash alone then.
    const std::string text = content + "\n";
    // A file that could not be read gives nullopt, which equals no text, so it is written.
    if (read_file(fileName) == text) return;
    LOG(INFO) << "trying to write " << content << " to " << fileName;
    if (!write_owned_file(fileName, text, 0644))
        LOG(INFO) << "Could not create " << fileName << " file";
}

bool write_owned_file(const std::string& path, std::string_view content, mode_t mode,
                      std::string* error) {
    // Write permission for group and others is masked out whatever the caller asks: 0666 becomes
    // 0644.
    file_replace::staged_file file(path, mode & ~mode_t{022}, 022);
    // commit runs only after a successful write, so a failed write is never committed.
    if (file.write(content) && file.commit()) return true;
    if (error != nullptr) *error = file.error();
    return false;
}

// Unlike writeToFile, this writes even unchanged content and tells the caller whether it worked.
bool write_settings_file(const std::string& fileName, const std::string& content) {
    LOG(INFO) << "trying to write " << content << " to " << fileName;
    if (write_owned_file(fileName, content + "\n", 0644)) return true;
    LOG(INFO) << "Could not create " << fileName << " file";
    return false;
}

namespace {

nlohmann::json parse_json(const std::string& text) {
    // The last argument turns exceptions off; broken text comes back as a discarded value, which
    // becomes null below.
    nlohmann::json value = nlohmann::json::parse(text, nullptr, false);
    if (value.is_discarded()) return nullptr;
    return value;
}

}  // namespace

nlohmann::json getJsonConfig(const std::string& file) {
    const std::optional<std::string> text = read_file(file);
    if (!text) {
        LOG(INFO) << "Could not open json file: " << file;
        return nullptr;
    }
    return parse_json(*text);
}

nlohmann::json read_json_quietly(const std::string& file) {
    const std::optional<std::string> text = read_file(file);
    return text ? parse_json(*text) : nullptr;
}

std::optional<std::string> json_text_member(const nlohmann::json& object, const std::string& key) {
    if (!object.is_object()) return std::nullopt;
    const auto it = object.find(key);
    // A number is not converted: {"mode":1} gives nullopt for "mode". Without the type check, get
    // would throw.
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace webui
