// The outputs and sources page: device settings, each output's decoder
// settings, its main and failover source, frame capture and source search.
#include <glog/logging.h>

#include <cstdio>
#include <mutex>
#include <vector>

#include "forms/settings_word.h"
#include "forms/validate.h"
#include "pages/pages.h"
#include "platform/root_path.h"
#include "render/json_text.h"
#include "render/ws_servers.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_info.h"
#include "system/device_status.h"
#include "system/files.h"
#include "system/network_status.h"
#include "system/sources.h"

namespace webui {

namespace {

constexpr const char* kDeviceSettingsFile = "/etc/quillon-device-settings.json";
constexpr const char* kSourceListFile = "/etc/quillon_ndi_src.json";
constexpr const char* kFinderArgumentFile = "/etc/ndi_src_find_param";
constexpr const char* kFinderUnit = "QuillonRestartSourceFinder";
// One-line files (sources, markers, the finder's word) are private to the
// device; settings files are readable by all, writable by none but root.
constexpr mode_t kOneLineMode = 0600;
// NDI names are a host name and a source name.
constexpr std::size_t kMaxSourceName = 256;
// The finder's list goes whole into the page.
constexpr std::size_t kMaxSourceList = 1u << 20;

// Why a posted value cannot be stored, or nullptr when it can.
using Check = const char* (*)(const std::string&);

const char* percentage(const std::string& v) {
    return is_percentage(v) ? nullptr : "must be a whole percentage from 0 to 100";
}

const char* source_name(const std::string& v) {
    if (v.size() > kMaxSourceName) return "is longer than 256 bytes";
    return has_control_character(v) ? "holds a control character" : nullptr;
}

const char* source_address(const std::string& v) {
    if (v.empty() || v == "None" || is_host_port(v)) return nullptr;
    return "must be host:port";
}

struct SettingsField {
    const char* key;
    const char* form_field;
    std::string TemplateArguments::*page;
    Check check = nullptr;  // beyond what every settings word must be
};

// A settings file; its fields in the order they are merged.
struct SettingsGroup {
    const char* file;
    const char* label;
    const char* saved_by;  // the value of kSaveButton in the group's own form
    std::vector<SettingsField> fields;
};

// The button of each settings form, so the page can tell that a form was sent
// even when nothing in it changed.
constexpr const char* kSaveButton = "settings_save";

using T = TemplateArguments;

const SettingsGroup kDeviceSettings{
    kDeviceSettingsFile,
    "Device settings",
    "device",
    {{"mode", "mode", &T::Mode},
     {"videooutput", "videooutput", &T::Vid12g_loop_if},
     {"AnalogAudioInGain", "AnalogAudioInGain", &T::AnalogAudioInGain, percentage},
     {"AnalogAudioOutGain", "AnalogAudioOutGain", &T::AnalogAudioOutGain, percentage},
     {"AnalogAudiooutputselect", "AnalogAudiooutputselect", &T::AnalogAudiooutputselect},
     {"Oled", "Oled", &T::Oled},
     {"videoinput", "videoinput", &T::VideoInputSel},
     {"Osd", "Osd", &T::Osd},
     {"HdmiTimeout", "HdmiTimeout", &T::HdmiTimeout}}};

struct SourceFiles {
    const char* button;
    const char* pressed;
    const char* label;
    const char* name_field;
    const char* ip_field;
    const char* name_file;
    const char* ip_file;
    const char* name_failed;  // logged when a file cannot be written
    const char* ip_failed;
};

struct SearchButton {
    const char* field;
    const char* run;    // search once and merge
    const char* reset;  // empty the lists, then search
};

struct Output {
    SettingsGroup settings;
    SourceFiles main;
    const char* capture_button;
    const char* capture_pressed;
    const char* capture_marker;
    const char* capture_done;
    const char* capture_failed;
    const char* capture_label;  // what the page says was asked
    SourceFiles failover;
    const char* refresh_button;  // restarts the finder as it stands; nullptr for none
    const char* refresh_pressed;
    SearchButton searches[2];
    // Page fields of the stored sources and the getters that read them back.
    std::pair<std::string TemplateArguments::*, std::string (*)()> sources[4];
};

const Output kOutputs[] = {
    {{"/etc/quillon-dec1-settings.json",
      "Output 1 settings",
      "hdmi1",
      {{"TallyMode", "glowmode", &T::GlowMode},
       {"ColorSpace", "hdmi1csc", &T::Hdmi1csc},
       {"NDIAudio", "NDIAudio", &T::NDIAudio},
       {"ScreenSaverMode", "delfs", &T::Delfs}}},
     {"change_hdmi1_source_button", "hdmi1_change_source", "Output 1 source", "hdmi1_source_name",
      "hdmi1_source_ip", kSource1NameFile, kSource1IpFile, "Could not change source1 name",
      "Could not change source1 ip"},
     "dec_cap_button",
     "dec_cap",
     "/tmp/quillon-dec1-cap",
     "dec capture",
     "Could not dec capture",
     "Frame capture of output 1 requested.",
     {"change_fo_source_button", "change_fo_source", "Output 1 failover source", "fo_source_name",
      "fo_source_ip", kFoSource1NameFile, kFoSource1IpFile, "Could not change fo source name",
      "Could not change fo source ip"},
     "hdmi1_refresh_source_list",
     "hdmi1_new_sources",
     {{"add_new_fo_sources", "new_fo_sources", "rst_fo_sources"},
      {"add_new_sources", "new_sources", "rst_sources"}},
     {{&T::Hdmi1SourceName, getCurrentSource1Name},
      {&T::Hdmi1SourceIp, getCurrentSource1Ip},
      {&T::FosourceName, getCurrentFoSourceName},
      {&T::FosourceIp, getCurrentFoSourceIp}}},
    {{"/etc/quillon-dec2-settings.json",
      "Output 2 settings",
      "hdmi2",
      {{"TallyMode", "hdmi2glowmode", &T::Hdmi2GlowMode},
       {"ColorSpace", "hdmi2csc", &T::Hdmi2csc},
       {"NDIAudio", "hdmi2NDIAudio", &T::Hdmi2NDIAudio},
       {"ScreenSaverMode", "hdmi2delfs", &T::Hdmi2Delfs}}},
     {"change_hdmi2_source_button", "hdmi2_change_source", "Output 2 source", "hdmi2_source_name",
      "hdmi2_source_ip", kSource2NameFile, kSource2IpFile, "Could not change source2 name",
      "Could not change source2 ip"},
     "hdmi2_dec_cap_button",
     "hdmi2_dec_cap",
     "/tmp/quillon-dec2-cap",
     "dec 2 capture",
     "Could not dec 2 capture",
     "Frame capture of output 2 requested.",
     {"hdmi2_change_fo_source_button", "hdmi2_change_fo_source", "Output 2 failover source",
      "hdmi2_fo_source_name", "hdmi2_fo_source_ip", kFoSource2NameFile, kFoSource2IpFile,
      "Could not change fo source name", "Could not change fo source ip"},
     nullptr,
     nullptr,
     {{"hdmi2_add_new_fo_sources", "hdmi2_new_fo_sources", "hdmi2_rst_fo_sources"},
      {"hdmi2_add_new_sources", "hdmi2_new_sources", "hdmi2_rst_sources"}},
     {{&T::Hdmi2SourceName, getCurrentSource2Name},
      {&T::Hdmi2SourceIp, getCurrentSource2Ip},
      {&T::Hdmi2FosourceName, getCurrentFoSource2Name},
      {&T::Hdmi2FosourceIp, getCurrentFoSource2Ip}}},
};

// A stored value as text: absent (or null) reads as empty.
std::string stored_text(const nlohmann::json& stored, const char* key) {
    if (!stored.is_object()) return "";
    const auto it = stored.find(key);
    if (it == stored.end() || it->is_null()) return "";
    return it->is_string() ? it->get<std::string>() : it->dump();
}

// What the page tells: what was done, and what was not and why.
struct Messages {
    std::vector<std::string> done;
    std::vector<std::string> failed;
};

bool pressed(const Form& form, const char* button, const char* value) {
    return button != nullptr && form.posted(button) == value;
}

// Reads the group's file, merges the posted values and writes the whole group
// back when one changed, holding the settings lock throughout. A value that
// fails its check keeps the whole group as stored.
void merge_settings(const SettingsGroup& group, const Form& form, TemplateArguments& d,
                    Messages& messages) {
    std::lock_guard lock(settings_files_lock());
    const std::string path = platform::root_path(group.file);
    const nlohmann::json stored = read_json_quietly(path);
    std::map<std::string, std::string> values;
    std::vector<std::string_view> keys;
    for (const SettingsField& f : group.fields) keys.push_back(f.key);
    bool changed = false;
    std::string refused;
    for (const SettingsField& f : group.fields) {
        std::string value = stored_text(stored, f.key);
        const std::string posted = form.posted(f.form_field);
        if (!posted.empty() && posted != value) {
            const char* why = settings_word_refusal(posted, f.key, keys);
            if (why == nullptr && f.check != nullptr) why = f.check(posted);
            if (why != nullptr) {
                if (refused.empty()) refused = std::string(f.form_field) + " " + why;
            } else {
                value = posted;
                changed = true;
            }
        }
        values[f.key] = value;
    }
    if (!refused.empty()) {
        messages.failed.push_back(std::string(group.label) + " not saved: " + refused + ".");
        for (const SettingsField& f : group.fields) values[f.key] = stored_text(stored, f.key);
    } else if (changed && !write_settings_file(path, flat_json(values))) {
        messages.failed.push_back(std::string(group.label) + " could not be saved.");
    } else if (changed) {
        messages.done.push_back(std::string(group.label) + " saved.");
    } else if (pressed(form, kSaveButton, group.saved_by)) {
        messages.done.push_back(std::string(group.label) +
                                " unchanged: choose a new value before saving.");
    }
    for (const SettingsField& f : group.fields) d.*f.page = values[f.key];
}

void change_source(const SourceFiles& s, const Form& form, Messages& messages) {
    if (!pressed(form, s.button, s.pressed)) return;
    const std::string name = form.value_posted_first(s.name_field);
    const std::string ip = form.value_posted_first(s.ip_field);
    const char* why = source_name(name);
    const char* what = "name";
    if (why == nullptr) why = source_address(ip), what = "address";
    if (why != nullptr) {
        messages.failed.push_back(std::string(s.label) + " not changed: the " + what + " " + why +
                                  ".");
        return;
    }
    std::lock_guard lock(settings_files_lock());
    bool stored = true;
    if (!write_owned_file(platform::root_path(s.name_file), name, kOneLineMode)) {
        LOG(INFO) << s.name_failed;
        stored = false;
    }
    if (!write_owned_file(platform::root_path(s.ip_file), ip, kOneLineMode)) {
        LOG(INFO) << s.ip_failed;
        stored = false;
    }
    if (!stored)
        messages.failed.push_back(std::string(s.label) + " could not be saved.");
    else if (name.empty())
        messages.done.push_back(std::string(s.label) + " cleared: the output has none now.");
    else
        messages.done.push_back(std::string(s.label) + " set to " + name + ".");
}

void restart_finder(Messages& messages) {
    const CommandResult r = run_command({"systemctl", "restart", kFinderUnit});
    if (r.ok) {
        messages.done.push_back("Source search started; the lists show what it finds.");
    } else {
        LOG(ERROR) << "Could not run quillon-source-find-app (" << r.error << ")";
        messages.failed.push_back("The source search could not be started.");
    }
}

// The lock covers the word's file only: the finder runs for seconds, and the
// other settings must not wait for it. The finder takes its word from the
// file, so without the new word it would run the search that was not asked.
void search(const SearchButton& b, const Form& form, Messages& messages) {
    const std::string value = form.posted(b.field);
    const char* word = value == b.run ? "-run" : value == b.reset ? "-rs" : nullptr;
    if (word == nullptr) return;
    {
        std::lock_guard lock(settings_files_lock());
        if (!write_owned_file(platform::root_path(kFinderArgumentFile), word, kOneLineMode)) {
            LOG(INFO) << "Could not change ndi_src_find_param";
            messages.failed.push_back(
                "The source search could not be started: the finder's search word could not "
                "be stored.");
            return;
        }
    }
    restart_finder(messages);
}

void capture(const Output& o, const Form& form, Messages& messages) {
    if (!pressed(form, o.capture_button, o.capture_pressed)) return;
    std::lock_guard lock(settings_files_lock());
    if (write_owned_file(platform::root_path(o.capture_marker), o.capture_pressed, kOneLineMode)) {
        LOG(INFO) << o.capture_done;
        messages.done.push_back(o.capture_label);
    } else {
        LOG(INFO) << o.capture_failed;
        messages.failed.push_back("The frame capture could not be requested.");
    }
}

void handle_output(const Output& o, const Form& form, TemplateArguments& d, Messages& messages) {
    merge_settings(o.settings, form, d, messages);
    change_source(o.main, form, messages);
    capture(o, form, messages);
    change_source(o.failover, form, messages);
    if (pressed(form, o.refresh_button, o.refresh_pressed)) restart_finder(messages);
    for (const SearchButton& b : o.searches) search(b, form, messages);
    for (const auto& [field, getter] : o.sources) d.*field = getter();
}

// The finder's list, unparsed; empty when it cannot be read. The bytes also go
// to standard output as a trace.
std::string source_list() {
    const std::optional<std::string> text = read_file(platform::root_path(kSourceListFile));
    const bool usable = text && text->size() <= kMaxSourceList;
    std::string trace = usable ? "" : std::string("could not read ") + kSourceListFile;
    trace += " JSOn reading test [";
    if (usable)
        for (std::size_t i = 0; i < text->size(); ++i)
            trace += (i == 0 ? "" : " ") + std::to_string(static_cast<unsigned char>((*text)[i]));
    trace += "]";
    std::fwrite(trace.data(), 1, trace.size(), stdout);
    std::fflush(stdout);
    return usable ? *text : "";
}

// Failures first: they are what the user must act on.
void tell(const Messages& messages, TemplateArguments& d) {
    for (const auto* list : {&messages.failed, &messages.done})
        for (const std::string& m : *list) d.Message += (d.Message.empty() ? "" : " ") + m;
    d.MessageIsError = !messages.failed.empty();
}

}  // namespace

PageResult avHandler(httplib::Response& /*w*/, const WebRequest& r) {
    PageResult page{"videoset.html", {}, ""};
    TemplateArguments& d = page.data;
    d.Net = getNetworkParams();
    about();
    d.HWVersion = getHardwareVersion();

    Messages messages;
    merge_settings(kDeviceSettings, r.form, d, messages);
    d.NDISource = source_list();
    for (const Output& o : kOutputs) handle_output(o, r.form, d, messages);
    tell(messages, d);
    d.WSStatus = ws_servers_for(r.host(), wsStatusPort, d.Net.Addr, d.Net.AddrFb);
    return page;
}

}  // namespace webui
