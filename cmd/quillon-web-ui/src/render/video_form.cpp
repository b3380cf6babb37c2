/*
 * Reads video configuration JSON and turns it into the nested dictionaries of the video form.
 * read_video_config bounds the nesting because fill_level and nextVideoString recurse without a
 * depth check of their own. Option paths join option names and leave out group names, both where
 * the form is filled and where the start-up choice is made, so the two can be compared. The shared
 * videoForm holds the current path and the static values; filling the static part may also set
 * those values.
 */
#include "render/video_form.h"

#include <glog/logging.h>

#include "platform/root_path.h"
#include "render/template_functions.h"
#include "server/web_state.h"
#include "system/files.h"

namespace webui {

namespace {

constexpr const char* kGroupsTemplate = "video-groups.html";

std::string value_text(const nlohmann::json& value) {
    // dump() would put quotes round a string, so strings are taken as they are; a number such as
    // 30 becomes the text 30.
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Declared ahead because fill_groups and fill_level call each other, once per level of the tree.
void fill_level(const nlohmann::json& level, ctemplate::TemplateDictionary* dict);

// The groups of a level, through the include VIDEO_GROUPS.
void fill_groups(const nlohmann::json& level, ctemplate::TemplateDictionary* dict) {
    ctemplate::TemplateDictionary* groups = dict->AddIncludeDictionary("VIDEO_GROUPS");
    groups->SetFilename(kGroupsTemplate);
    fill_level(level, groups);
}

// One level of the tree: level is what wrapMap makes (Name, FullName, Data).
void fill_level(const nlohmann::json& level, ctemplate::TemplateDictionary* dict) {
    // FullName and Data must be present: operator[] on a const value does not add a missing key.
    const std::string full_name = level["FullName"].get<std::string>();
    for (const auto& [group, options] : level["Data"].items()) {
        if (!isMap(options)) continue;
        ctemplate::TemplateDictionary* g = dict->AddSectionDictionary("Group");
        g->SetValue("Name", group);
        g->SetValue("FullName", stringify(full_name + "-" + group));
        for (const auto& [option, value] : options.items()) {
            ctemplate::TemplateDictionary* o = g->AddSectionDictionary("Option");
            o->SetValue("Name", option);
            o->SetValue("Path", stringify(full_name + "-" + option));
            // While the form path is empty formHidden is false, so every option is then marked
            // Chosen.
            const bool hidden = formHidden(full_name, option);
            if (!hidden) o->ShowSection("Chosen");
            if (!isMap(value)) {
                o->SetValueAndShowSection("Params", value_text(value), "Leaf");
                continue;
            }
            ctemplate::TemplateDictionary* sub = o->AddSectionDictionary("Sub");
            if (hidden) sub->ShowSection("Hidden");
            // The FullName made here equals the option's Path before stringify, so the next level
            // extends the same path. The level is filled even when it is hidden.
            fill_groups(wrapMap(full_name, option, value), sub);
        }
    }
}

void fill_static(const nlohmann::json& statics, ctemplate::TemplateDictionary* dict) {
    if (!statics.is_object()) return;
    for (const auto& [name, value] : statics.items()) {
        ctemplate::TemplateDictionary* s = dict->AddSectionDictionary("Static");
        const std::string id = stringify(name);
        s->SetValue("Name", name);
        s->SetValue("Id", id);
        if (!value.is_array()) {
            s->SetValueAndShowSection(
                "Value", videoForm.remember_static_once(id, value_text(value)), "Text");
            continue;
        }
        ctemplate::TemplateDictionary* choices = s->AddSectionDictionary("Choices");
        for (const nlohmann::json& choice : value) {
            ctemplate::TemplateDictionary* o = choices->AddSectionDictionary("Option");
            const std::string text = value_text(choice);
            o->SetValue("Value", text);
            // With nothing remembered for id, the first choice is stored by this very call and so
            // becomes the selected one.
            if (staticEnabled(id, text)) o->ShowSection("Selected");
        }
    }
}

}  // namespace

nlohmann::json read_video_config(const std::string& path, bool* too_deep) {
    const std::optional<std::string> text = read_file(path);
    if (!text) {
        LOG(INFO) << "Could not open json file: " << path;
        return nullptr;
    }
    // The parser itself keeps its levels on a stack of its own; a level past
    // the bound is dropped unread and the whole file refused.
    bool deep = false;
    const auto within_bound = [&deep](int depth, nlohmann::json::parse_event_t event,
                                      nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        // The outermost object or array has depth 0, so 32 nested levels pass and the 33rd sets
        // deep. From then on every event is refused.
        if (opens && depth >= kMaxVideoConfigDepth) deep = true;
        return !deep;
    };
    // The last argument turns exceptions off: invalid JSON comes back as a discarded value, which
    // is turned into null below.
    nlohmann::json config = nlohmann::json::parse(*text, within_bound, false);
    if (too_deep != nullptr) *too_deep = deep;
    if (deep) {
        LOG(ERROR) << path << " nests deeper than " << kMaxVideoConfigDepth << " levels";
        return nullptr;
    }
    return config.is_discarded() ? nullptr : config;
}

std::string nextVideoString(const nlohmann::json& m, const std::string& s) {
    LOG(INFO) << s;
    for (const auto& [group, v] : m.items()) {
        if (!v.is_object()) return s + "-unknown";
        if (v.empty()) continue;
        const auto first = v.begin();
        if (!first->is_object()) return s + "-" + first.key();
        // Only the option's name is added: {"a":{"x":{"b":{"y":1}}}} with the prefix p gives
        // p-x-y, without a and b.
        return nextVideoString(*first, s + "-" + first.key());
    }
    return s + "-unknown";
}

void findDefaultVideo() {
    const nlohmann::json config = read_video_config(platform::root_path(kVideoConfigFile));
    // A null result, from an unreadable or refused file, leaves the form path as it was.
    if (!config.is_object()) return;
    // Blanks are replaced here because formHidden looks for hyphenated names in the input.
    videoForm.set_input(stringify(nextVideoString(config, kVideoFormRoot)));
    LOG(INFO) << videoForm.input();
}

void fill_video_config(const nlohmann::json& video_config, ctemplate::TemplateDictionary* dict) {
    dict->SetValue("FormPath", value_text(video_config["FormPath"]));
    fill_groups(video_config, dict);
    fill_static(video_config["DataStatic"], dict);
}

}  // namespace webui
