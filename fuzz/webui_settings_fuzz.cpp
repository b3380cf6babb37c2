// The web UI's checks of what a user types, its merge of posted settings into
// the stored files, the upload name check and the login's password check.
//
// Input: three parts cut by "%%" lines: texts, one a line, for the checks (at
// the login, the first is tried as the password and the last after the right
// one); stored values, one a line; posted values, one a line. Stored and
// posted values go, in order, to the nine device settings and then the seven
// NDI settings.

#include <arpa/inet.h>
#include <crypt.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "auth/login_guard.h"
#include "auth/password.h"
#include "forms/form.h"
#include "forms/uploads.h"
#include "forms/validate.h"
#include "fuzz_input.h"
#include "page_post.h"
#include "pages/pages.h"

namespace {

// The rules as the user is told them, stated with the C library's address
// reader and regular expressions rather than the web UI's own scanning.
// Regular expressions recurse per byte: longer texts are judged by length.
constexpr size_t kRegexBytes = 512;

bool matches(const std::string& text, const std::regex& pattern) {
    return text.size() <= kRegexBytes && std::regex_match(text, pattern);
}

const std::string kLabelPattern = "[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?";
const std::regex kLabel(kLabelPattern);
const std::regex kDnsName(kLabelPattern + "(\\." + kLabelPattern + ")*");
const std::regex kPort("[1-9][0-9]{0,4}");
const std::regex kPercentage("100|[1-9]?[0-9]");
const std::regex kSeconds("[1-9][0-9]{0,4}");

bool rule_ipv4(const std::string& text) {
    in_addr a{};
    return text.find('\0') == text.npos && inet_pton(AF_INET, text.c_str(), &a) == 1;
}

bool rule_dns_name(const std::string& text) {
    return text.size() <= 253 && matches(text, kDnsName);
}

bool rule_host_port(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == text.npos) return false;
    const std::string host = text.substr(0, colon), port = text.substr(colon + 1);
    return (rule_ipv4(host) || rule_dns_name(host)) && matches(port, kPort) &&
           std::stoul(port) <= 65535;
}

bool rule_percentage(const std::string& text) { return matches(text, kPercentage); }

bool rule_control(const std::string& text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

void check_validators(const std::string& text) {
    FUZZ_CHECK(webui::is_dotted_ipv4(text) == rule_ipv4(text));
    FUZZ_CHECK(webui::is_dns_label(text) == matches(text, kLabel));
    FUZZ_CHECK(webui::is_host_port(text) == rule_host_port(text));
    FUZZ_CHECK(webui::is_percentage(text) == rule_percentage(text));
    FUZZ_CHECK(webui::has_control_character(text) == rule_control(text));
    FUZZ_CHECK(webui::is_dhcp_timeout(text) ==
               (matches(text, kSeconds) && std::stoul(text) <= 86400));
}

// An upload's name: the part after the browser's last "/" or "\"; a name let
// through names one plain, visible file in /tmp, and its bytes are stored whole.
void check_upload_name(const std::string& browser_name) {
    const std::string name = webui::last_path_element(browser_name);
    const size_t cut = browser_name.find_last_of("/\\");
    FUZZ_CHECK(name == (cut == browser_name.npos ? browser_name : browser_name.substr(cut + 1)));
    if (!webui::refused_package_name(name).empty()) return;
    FUZZ_CHECK(!name.empty() && name.size() <= 255 && name.front() != '.' && !rule_control(name));
    const std::string path = fuzz::root().path("/tmp/" + name);
    const webui::FormFile file{name, "application/octet-stream", browser_name, "", ""};
    std::string error;
    FUZZ_CHECK(webui::store_upload(file, path, 0600, &error));
    FUZZ_CHECK(std::filesystem::path(path).parent_path() == fuzz::root().path("/tmp"));
    FUZZ_CHECK(fuzz::root().read("/tmp/" + name) == browser_name);
    std::filesystem::remove(path);
}

// bcrypt reads the first 72 bytes of a password without a zero byte; the C
// library's crypt takes no password of CRYPT_MAX_PASSPHRASE_SIZE bytes or more.
const std::string kSecret =
    "the decoder's login password, longer than the seventy-two bytes that bcrypt reads";

void check_login(const std::string& password) {
    static const std::string hash = webui::bcrypt_hash(kSecret, 4).value();
    const bool right = password.find('\0') == password.npos &&
                       password.size() < CRYPT_MAX_PASSPHRASE_SIZE &&
                       (password == kSecret ||
                        (password.size() >= 72 && password.compare(0, 72, kSecret, 0, 72) == 0));
    webui::LoginGuard guard;
    FUZZ_CHECK(guard.check("client", password, hash) == right);
}

struct Setting {
    const char* file;
    const char* key;
    const char* field;
    bool percentage = false;
};

const std::array<Setting, 16> kSettings = {{
    {"/etc/quillon-device-settings.json", "mode", "mode"},
    {"/etc/quillon-device-settings.json", "videooutput", "videooutput"},
    {"/etc/quillon-device-settings.json", "AnalogAudioInGain", "AnalogAudioInGain", true},
    {"/etc/quillon-device-settings.json", "AnalogAudioOutGain", "AnalogAudioOutGain", true},
    {"/etc/quillon-device-settings.json", "AnalogAudiooutputselect", "AnalogAudiooutputselect"},
    {"/etc/quillon-device-settings.json", "Oled", "Oled"},
    {"/etc/quillon-device-settings.json", "videoinput", "videoinput"},
    {"/etc/quillon-device-settings.json", "Osd", "Osd"},
    {"/etc/quillon-device-settings.json", "HdmiTimeout", "HdmiTimeout"},
    {"/etc/quillon-ndinet-tx-settings.json", "Txmcttl", "txmcttl"},
    {"/etc/quillon-ndinet-tx-settings.json", "Txnetmask", "txnetmask"},
    {"/etc/quillon-ndinet-tx-settings.json", "Txnetprefix", "txnetprefix"},
    {"/etc/quillon-ndinet-tx-settings.json", "Txpm", "txpm"},
    {"/etc/quillon-ndinet-rx-settings.json", "Rxpm", "rxpm"},
    {"/etc/quillon-ndinet-find-settings.json", "NDIDisServ", "ndidisserv"},
    {"/etc/quillon-ndinet-find-settings.json", "NDIDisServIP", "ndidisservip"},
}};
constexpr size_t kDeviceSettings = 9;

// What a settings word may hold: at most 64 bytes, no control character.
// Words of letters, digits and "._-" are taken by any stricter check too,
// unless they hold a key of their file or the finder's discovery switch (the
// decoder and the finder find those anywhere in the file).
bool may_take(const Setting& s, const std::string& v) {
    return s.percentage ? rule_percentage(v) : v.size() <= 64 && !rule_control(v);
}
bool must_take(const Setting& s, const std::string& v) {
    const bool names_a_key = std::any_of(kSettings.begin(), kSettings.end(), [&](const Setting& o) {
        return std::string_view(o.file) == s.file && v.find(o.key) != std::string::npos;
    });
    return may_take(s, v) && !names_a_key && v.find("NDIDisServEn") == std::string::npos &&
           std::all_of(v.begin(), v.end(), [](char c) {
               return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' ||
                      c == '-';
           });
}

std::optional<std::string> file_text(const char* file) {
    if (!fuzz::root().exists(file)) return std::nullopt;
    return fuzz::root().read(file);
}

// A settings file as a standard JSON parser reads it: every member a text.
std::map<std::string, std::string> members(const std::string& text) {
    const nlohmann::json j = nlohmann::json::parse(text, nullptr, false);
    FUZZ_CHECK(j.is_object());
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : j.items()) {
        FUZZ_CHECK(value.is_string());
        out[key] = value.get<std::string>();
    }
    return out;
}

// The page handler's answer to a URL-encoded POST of these fields.
void post(webui::PageHandler handler,
          const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string body;
    for (const auto& [name, value] : fields)
        body += (body.empty() ? "" : "&") + fuzz::percent_encoded(name) + "=" +
                fuzz::percent_encoded(value);
    webui::Form form;
    FUZZ_CHECK(fuzz::post_urlencoded(handler, "/", body, form));
}

// The merge: a setting not posted (or posted as stored) keeps its stored text;
// a posted one is taken when its group holds no value its rule refuses. The
// device group is written only when a value changed, and keeps every stored
// value when one posted value is refused; the NDI files are written every time.
// Each page asks the system for its network status, which costs a process per
// command: an input posts to one page, the NDI settings page when it posts
// past the device settings.
void check_device_merge(const std::vector<std::string>& stored,
                        const std::vector<std::string>& posted) {
    const auto stored_value = [&](size_t i) { return i < stored.size() ? stored[i] : ""; };
    const auto changes = [&](size_t i) {
        return i < posted.size() && !posted[i].empty() && posted[i] != stored_value(i);
    };
    const char* file = kSettings[0].file;
    const std::optional<std::string> before = file_text(file);
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t i = 0; i < posted.size(); ++i) fields.emplace_back(kSettings[i].field, posted[i]);
    post(webui::avHandler, fields);

    bool any_change = false, all_may = true, all_must = true;
    for (size_t i = 0; i < kDeviceSettings; ++i) {
        if (!changes(i)) continue;
        any_change = true;
        all_may = all_may && may_take(kSettings[i], posted[i]);
        all_must = all_must && must_take(kSettings[i], posted[i]);
    }
    const std::optional<std::string> after = file_text(file);
    const bool kept = after == before;
    if (!any_change || !all_may) FUZZ_CHECK(kept);
    if (!any_change || !all_may || (kept && !all_must)) return;
    FUZZ_CHECK(after.has_value());
    const auto read = members(*after);
    FUZZ_CHECK(read.size() == kDeviceSettings);
    for (size_t i = 0; i < kDeviceSettings; ++i)
        FUZZ_CHECK(read.at(kSettings[i].key) == (changes(i) ? posted[i] : stored_value(i)));
}

void check_ndi_merge(const std::vector<std::string>& stored,
                     const std::vector<std::string>& posted) {
    const auto stored_value = [&](size_t i) { return i < stored.size() ? stored[i] : ""; };
    const auto changes = [&](size_t i) {
        return i < posted.size() && !posted[i].empty() && posted[i] != stored_value(i);
    };
    std::vector<std::pair<std::string, std::string>> fields{{"button", "multicast_settings"}};
    for (size_t i = kDeviceSettings; i < kSettings.size() && i < posted.size(); ++i)
        fields.emplace_back(kSettings[i].field, posted[i]);
    post(webui::settingsHandler, fields);
    // One refused value stores none of them.
    bool all_may = true, all_must = true;
    for (size_t i = kDeviceSettings; i < kSettings.size(); ++i) {
        if (!changes(i)) continue;
        all_may = all_may && may_take(kSettings[i], posted[i]);
        all_must = all_must && must_take(kSettings[i], posted[i]);
    }
    for (size_t i = kDeviceSettings; i < kSettings.size(); ++i) {
        const std::optional<std::string> text = file_text(kSettings[i].file);
        // A file that was not there stays away only when a value was refused.
        if (!text) {
            FUZZ_CHECK(!all_must);
            continue;
        }
        const auto read = members(*text);
        const auto found = read.find(kSettings[i].key);
        const std::string value = found != read.end() ? found->second : "";
        if (!changes(i) || !all_may)
            FUZZ_CHECK(value == stored_value(i));
        else if (all_must)
            FUZZ_CHECK(value == posted[i]);
        else
            FUZZ_CHECK(value == posted[i] || value == stored_value(i));
    }
}

void check_merge(const std::vector<std::string>& stored, const std::vector<std::string>& posted) {
    std::map<std::string, nlohmann::json> files;
    for (size_t i = 0; i < kSettings.size() && i < stored.size(); ++i)
        files[kSettings[i].file][kSettings[i].key] = stored[i];
    for (const auto& [file, object] : files) fuzz::root().write(file, object.dump() + "\n");
    if (posted.size() > kDeviceSettings)
        check_ndi_merge(stored, posted);
    else
        check_device_merge(stored, posted);
    for (const Setting& s : kSettings) std::filesystem::remove(fuzz::root().path(s.file));
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string_view line : fuzz::split(text, '\n')) out.emplace_back(line);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::root();
    // The network status the pages show comes from commands; none is found here.
    static const bool no_commands = setenv("PATH", fuzz::root().path("/nowhere").c_str(), 1) == 0;
    FUZZ_CHECK(no_commands);
    const auto parts = fuzz::parts(data, size, 3);
    const std::vector<std::string> texts = lines(parts[0]);
    for (const std::string& text : texts) {
        check_validators(text);
        check_upload_name(text);
    }
    check_login(texts[0]);
    check_login(kSecret + texts.back());
    // Stored files are JSON, which holds only UTF-8 text.
    std::vector<std::string> stored = lines(parts[1]), posted = lines(parts[2]);
    for (std::string& s : stored) s = fuzz::valid_utf8(s);
    for (std::string& s : posted) s = fuzz::valid_utf8(s);
    // Merging costs the pages' commands: only inputs that hold posted values merge.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t first_cut = text.find(fuzz::kPartSeparator);
    if (first_cut != text.npos && text.find(fuzz::kPartSeparator, first_cut + 1) != text.npos)
        check_merge(stored, posted);
    return 0;
}
