/*
 * Joins names with hyphens into form paths and tests them against the path and static values held
 * in videoForm.
 */
#include "render/template_functions.h"

#include <algorithm>

#include "server/web_state.h"

namespace webui {

bool isMap(const nlohmann::json& value) { return value.is_object(); }

nlohmann::json wrapMap(const std::string& f, const std::string& n, const nlohmann::json& i) {
    return {{"Name", n}, {"FullName", f + "-" + n}, {"Data", i}, {"FormPath", videoForm.input()}};
}

std::string stringify(std::string text) {
    std::replace(text.begin(), text.end(), ' ', '-');
    return text;
}

bool staticEnabled(const std::string& name, const std::string& value) {
    return videoForm.remember_static_once(name, value).find(value) != std::string::npos;
}

bool formHidden(const std::string& div, const std::string& id) {
    const std::string input = videoForm.input();
    if (input.empty()) return false;
    // A substring test: with the input video-param-grp-x-y, div video-param-grp shows id x and
    // hides id z.
    return input.find(stringify(div) + "-" + stringify(id)) == std::string::npos;
}

}  // namespace webui
