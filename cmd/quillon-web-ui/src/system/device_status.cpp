/*
 * Answers questions about the device from small files under platform::root_path, from systemctl
 * and from the shared videoForm. Nothing is cached, so a changed file shows on the next call, and
 * a missing one gives a default instead of an error. File text is returned as read, trailing
 * newline included, except for the short name, which is cut and upper-cased.
 */
#include "system/device_status.h"

#include <glog/logging.h>

#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "platform/root_path.h"
#include "render/utf8.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/files.h"

namespace webui {

namespace {

constexpr std::size_t kShortnameBytes = 7;

// A missing version file is logged once: it stays missing on development
// boards, and every page asks for the versions several times.
bool first_time_missing(const char* path) {
    static std::mutex mtx;
    static std::set<std::string> missing;
    std::lock_guard lock(mtx);
    // insert reports true only when the path was not yet in the set, which lives as long as the
    // process.
    return missing.insert(path).second;
}

std::string read_version(const char* path, const char* fallback) {
    std::optional<std::string> text = read_file(platform::root_path(path));
    if (!text) {
        if (first_time_missing(path)) LOG(ERROR) << "Could not read version file. Using default.";
        return fallback;
    }
    return *text;
}

}  // namespace

std::string getFirmwareVersion() {
    return read_version("/etc/quillon-firmware-version", "development");
}

std::string getMcuVersion() { return read_version("/etc/quillon-mcu-version", "None"); }

std::string getHardwareVersion() {
    return read_version("/etc/quillon-hardware-version", "development");
}

std::string getLedDisplayBrightness() {
    std::optional<std::string> text =
        read_file(platform::root_path("/etc/quillon-led-display-brightness"));
    if (!text) {
        LOG(ERROR) << "Could not read the brightness file, using medium";
        return "medium";
    }
    return *text;
}

std::string getQuillonShortname() {
    std::optional<std::string> text = read_file(platform::root_path("/etc/quillon-shortname"));
    if (!text) {
        LOG(INFO) << "Could not open shortname file";
        text = "";
    }
    // At most seven bytes are kept: "studio-cam" becomes "studio-" and is returned as "STUDIO-". A
    // missing or empty file gives the default name.
    std::string name = text->substr(0, kShortnameBytes);
    if (name.empty()) name = defaultShortname;
    return to_upper_utf8(name);
}

std::string getQuillonStatus() {
    CommandResult r = run_command({"systemctl", "is-active", "QuillonRunner"}, kQueryTimeLimit);
    if (!r.ok) LOG(INFO) << "Could not get engine status (" << r.error << ")";
    // Returned even when the command failed: systemctl exits non-zero for a unit that is not
    // active but still prints its state, such as "inactive".
    return r.output;
}

std::string getCurrentOperatingMode() {
    const nlohmann::json settings =
        read_json_quietly(platform::root_path("/etc/quillon-device-settings.json"));
    const std::optional<std::string> mode = json_text_member(settings, "mode");
    // A missing file, invalid JSON, a mode that is not text and an empty mode all end up as
    // "Encode".
    return mode && !mode->empty() ? *mode : "Encode";
}

std::string getVideoParams() {
    const std::string input = videoForm.input();
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        const std::size_t dash = input.find('-', start);
        // On the last piece dash is npos, and the huge count that results is clipped to the end of
        // the text.
        parts.push_back(input.substr(start, dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    if (parts.size() < 4) return "unknown";
    std::string text;
    // Skips the three leading words and joins up to three more: "video-param-grp-1080p-60-RGB"
    // gives "1080p/60/RGB".
    for (std::size_t i = 3; i < parts.size() && i < 6; ++i) text += (i > 3 ? "/" : "") + parts[i];
    return text;
}

}  // namespace webui
