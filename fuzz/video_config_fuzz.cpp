// The video configuration files the video page and the start-up choice read:
// their nesting bound, the walk down the first options to a form path and the
// page's walk of the whole tree when it renders.
//
// Input: the video configuration file, a "%%" line, then the static video
// configuration file. (The page remembers static values for the life of the
// program; they are left out of the rendering, so no input sees another's.)

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_input.h"
#include "in_directory.h"
#include "render/render.h"
#include "render/template_arguments.h"
#include "render/video_form.h"
#include "server/web_state.h"

namespace {

constexpr const char* kConfig = "/etc/quillon-video-config.json";
constexpr const char* kStatic = "/etc/quillon-video-config-static.json";
constexpr const char* kRoot = "video-param-grp";

// Levels of objects and arrays, the outermost counting one.
int depth(const nlohmann::json& j) {
    int deepest = 0;
    if (j.is_structured())
        for (const auto& member : j) deepest = std::max(deepest, depth(member));
    return j.is_structured() ? deepest + 1 : 0;
}

// A file within the bound reads as a standard parser reads it; one that
// nests deeper, or is no JSON, reads as nothing.
nlohmann::json check_read(const char* file, const std::string& text) {
    bool too_deep = false;
    const nlohmann::json read = webui::read_video_config(fuzz::root().path(file), &too_deep);
    const nlohmann::json standard = nlohmann::json::parse(text, nullptr, false);
    if (standard.is_discarded()) {
        FUZZ_CHECK(read.is_null());
        return read;
    }
    FUZZ_CHECK(too_deep == (depth(standard) > webui::kMaxVideoConfigDepth));
    FUZZ_CHECK(read == (too_deep ? nlohmann::json() : standard));
    return read;
}

// The first choice, taken independently: groups in key order, the first
// option of the first group that has any, down that option while it holds
// groups; blanks in names as "-".
std::string first_choice(const nlohmann::json& level, const std::string& path) {
    for (const auto& [group, options] : level.items()) {
        if (!options.is_object()) return path + "-unknown";
        if (options.empty()) continue;
        const auto option = options.items().begin();
        std::string name = option.key();
        std::replace(name.begin(), name.end(), ' ', '-');
        if (!option.value().is_object()) return path + "-" + name;
        return first_choice(option.value(), path + "-" + name);
    }
    return path + "-unknown";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = fuzz::write_files(data, size, {kConfig, kStatic});
    const nlohmann::json config = check_read(kConfig, files[0]);
    check_read(kStatic, files[1]);

    const std::string unknown = std::string(kRoot) + "-unknown";
    webui::videoForm.set_input(unknown);
    webui::findDefaultVideo();
    const std::string chosen = config.is_object() ? first_choice(config, kRoot) : unknown;
    FUZZ_CHECK(webui::videoForm.input() == chosen);

    if (!config.is_object()) return 0;
    webui::TemplateArguments page;
    page.VideoConfig = {{"Name", kRoot},
                        {"FullName", kRoot},
                        {"Data", config},
                        {"FormPath", chosen},
                        {"DataStatic", nullptr}};
    // The page renders from the web UI's own templates.
    const fuzz::InDirectory templates(QUILLON_WEBUI_DATA);
    std::string html, error;
    FUZZ_CHECK(webui::render_page("video.html", page, &html, &error) == webui::RenderResult::ok);
    return 0;
}
