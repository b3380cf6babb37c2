#include "pages/settings_page.h"

#include <glog/logging.h>

#include <map>
#include <mutex>
#include <vector>

#include "forms/settings_word.h"
#include "forms/validate.h"
#include "pages/pages.h"
#include "platform/root_path.h"
#include "render/json_text.h"
#include "server/web_state.h"
#include "system/device_status.h"
#include "system/files.h"
#include "system/network_status.h"

namespace webui {

namespace {

constexpr std::size_t kShortnameBytes = 7;
constexpr const char* kShortnameFile = "/etc/quillon-shortname";
constexpr const char* kBrightnessFile = "/etc/quillon-led-display-brightness";
constexpr const char* kDisplayMessageFile = "/tmp/quillon-led-display";

// One stored NDI setting: its key in the file, its form field, its page field.
struct NdiValue {
    const char* key;
    const char* field;
    std::string TemplateArguments::*page;
};

// The three NDI settings files, written in this order; the keys of each are
// written in byte order, which the decoder and the finder rely on.
struct NdiFile {
    const char* path;
    const char* name;   // for the log line when it cannot be encoded
    const char* label;  // what the page calls it
    std::vector<NdiValue> values;
};

const std::vector<NdiFile>& ndi_files() {
    static const std::vector<NdiFile> files = {
        {"/etc/quillon-ndinet-tx-settings.json",
         "quillon-ndinet-tx-settings",
         "NDI send settings",
         {{"Txmcttl", "txmcttl", &TemplateArguments::Txmcttl},
          {"Txnetmask", "txnetmask", &TemplateArguments::Txnetmask},
          {"Txnetprefix", "txnetprefix", &TemplateArguments::Txnetprefix},
          {"Txpm", "txpm", &TemplateArguments::Txpm}}},
        {"/etc/quillon-ndinet-rx-settings.json",
         "quillon-ndinet-rx-settings",
         "NDI receive settings",
         {{"Rxpm", "rxpm", &TemplateArguments::Rxpm}}},
        {"/etc/quillon-ndinet-find-settings.json",
         "quillon-ndinet-find-settings",
         "NDI discovery settings",
         {{"NDIDisServ", "ndidisserv", &TemplateArguments::Ndidisserv},
          {"NDIDisServIP", "ndidisservip", &TemplateArguments::Ndidisservip}}},
    };
    return files;
}

// What was stored and what could not be, of one action.
struct Stored {
    std::vector<std::string> saved;
    std::vector<std::string> failed;
};

// "the A", "the A and the B", "the A, the B and the C".
std::string listed(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) text += i + 1 < items.size() ? ", " : " and ";
        text += "the " + items[i];
    }
    return text;
}

// The page's notice: all saved, or what failed and what was saved beside it.
void tell(TemplateArguments& d, const Stored& stored, const std::string& all_saved) {
    d.MessageIsError = !stored.failed.empty();
    if (stored.failed.empty()) {
        d.Message = all_saved;
        return;
    }
    d.Message = "Could not store " + listed(stored.failed) + ".";
    for (std::size_t i = 0; i < stored.saved.size(); ++i)
        d.Message += (i > 0 ? ", " : " Saved: ") + stored.saved[i];
    if (!stored.saved.empty()) d.Message += ".";
}

// Each stored value as text; a missing file or key reads as empty text.
void read_ndi_values(TemplateArguments& d) {
    for (const NdiFile& file : ndi_files()) {
        const nlohmann::json stored = read_json_quietly(platform::root_path(file.path));
        for (const NdiValue& v : file.values)
            d.*v.page = json_text_member(stored, v.key).value_or("");
    }
}

// A posted value that is not empty and differs from the stored one replaces it
// with the field's form value. Why the new value cannot be stored, or nullptr.
const char* merge(const Form& form, const NdiValue& v, const std::vector<std::string_view>& keys,
                  std::string& stored) {
    const std::string posted = form.posted(v.field);
    if (posted.empty() || posted == stored) return nullptr;
    stored = form.value(v.field);
    return settings_word_refusal(stored, v.key, keys);
}

// Merges the posted NDI settings into the stored ones, writes all three files
// and tells what was stored; a refused value writes nothing and shows the
// stored values.
void store_ndi_settings(const Form& form, TemplateArguments& d) {
    std::lock_guard lock(settings_files_lock());
    read_ndi_values(d);
    for (const NdiFile& file : ndi_files()) {
        std::vector<std::string_view> keys;
        for (const NdiValue& v : file.values) keys.push_back(v.key);
        for (const NdiValue& v : file.values) {
            if (const char* why = merge(form, v, keys, d.*v.page); why != nullptr) {
                read_ndi_values(d);
                d.Message = std::string("NDI settings not saved: ") + v.field + " " + why + ".";
                d.MessageIsError = true;
                return;
            }
        }
    }
    Stored stored;
    for (const NdiFile& file : ndi_files()) {
        std::map<std::string, std::string> members;
        for (const NdiValue& v : file.values) members[v.key] = d.*v.page;
        const bool written =
            write_settings_file(platform::root_path(file.path), flat_json(members));
        (written ? stored.saved : stored.failed).push_back(file.label);
    }
    tell(d, stored, "NDI settings saved.");
}

bool write_private(const char* path, const std::string& text) {
    return write_owned_file(platform::root_path(path), text, 0600);
}

// The front-panel display's request slot: only the last message stays.
bool send_to_display(const std::string& message) {
    return write_private(kDisplayMessageFile, message);
}

int brightness_value(const std::string& word) {
    if (word == "low") return 30;
    if (word == "high") return 100;
    return 65;
}

// Why the posted display name or brightness cannot be stored, or empty text.
// The name is one line of text; the brightness is a settings word.
std::string display_refusal(const Form& form) {
    if (has_control_character(form.value("short_name")))
        return "the display name holds a control character";
    const char* why = settings_word_refusal(form.value("brightness"), "", {});
    return why == nullptr ? "" : std::string("the brightness ") + why;
}

// The display name and brightness; tells what was stored.
void store_display_settings(const Form& form, TemplateArguments& d) {
    Stored stored;
    const std::string name = form.value("short_name");
    const std::string brightness = form.value("brightness");
    LOG(INFO) << "Test " << brightness;
    std::lock_guard lock(settings_files_lock());
    if (!write_private(kShortnameFile, name)) {
        LOG(INFO) << "Could not change shortname";
        stored.failed.push_back("display name");
    } else {
        stored.saved.push_back("display name");
        d.Shortname = name.substr(0, kShortnameBytes);
        if (!send_to_display(R"({"action":"refresh","name":)" + json_quote(d.Shortname) + "}"))
            LOG(INFO) << "Could not send new shortname to display.";
    }
    if (!write_private(kBrightnessFile, brightness)) {
        LOG(INFO) << "Could not change brightness";
        stored.failed.push_back("brightness");
    } else {
        stored.saved.push_back("brightness");
        d.Brightness = brightness;
        if (!send_to_display(R"({"action":"brightness","value":)" +
                             std::to_string(brightness_value(brightness)) + "}"))
            LOG(INFO) << "Could not send new brightness to display.";
    }
    tell(d, stored, "Display name and brightness saved.");
}

const std::map<std::string, PageHandler> kSubHandlers = {
    {"passwd", passwdHandler},
    {"update", updateHandler},
    {"updateConfig", updateConfigHandler},
    {"updategroup", updategroupHandler},
};

}  // namespace

void fill_settings_page(TemplateArguments& d) {
    if (d.Net.Addr.empty()) d.Net = getNetworkParams();
    if (d.HWVersion.empty()) d.HWVersion = getHardwareVersion();
    d.Shortname = getQuillonShortname();
    d.Brightness = getLedDisplayBrightness();
    read_ndi_values(d);
}

PageResult settingsHandler(httplib::Response& w, const WebRequest& r) {
    PageResult page{"settings.html", {}, ""};
    TemplateArguments& d = page.data;
    d.Net = getNetworkParams();
    d.HWVersion = getHardwareVersion();
    logEntry();
    d.Shortname = getQuillonShortname();
    d.Brightness = getLedDisplayBrightness();
    const std::string button = r.form.value("button");
    if (!Quiet) LOG(INFO) << "Settings action is: " << button;

    if (const auto sub = kSubHandlers.find(button); sub != kSubHandlers.end()) {
        // Whatever the action, the page shows every stored value again.
        PageResult result = sub->second(w, r);
        if (result.redirect.empty() && result.template_name == page.template_name)
            fill_settings_page(result.data);
        return result;
    }
    if (button == "misc") {
        if (r.form.value("short_name").empty()) {
            d.Message = "Shortname cannot be empty!";
            d.MessageIsError = true;
        } else if (const std::string why = display_refusal(r.form); !why.empty()) {
            d.Message = "Display not saved: " + why + ".";
            d.MessageIsError = true;
        } else {
            store_display_settings(r.form, d);
        }
    }
    if (button == "multicast_settings") {
        store_ndi_settings(r.form, d);
    } else {
        read_ndi_values(d);
    }
    return page;
}

}  // namespace webui
