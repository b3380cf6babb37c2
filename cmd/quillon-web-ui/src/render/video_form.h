#pragma once

#include <ctemplate/template.h>

#include <nlohmann/json.hpp>
#include <string>

namespace webui {

inline constexpr const char* kVideoFormRoot = "video-param-grp";
inline constexpr const char* kVideoConfigFile = "/etc/quillon-video-config.json";
inline constexpr const char* kVideoStaticFile = "/etc/quillon-video-config-static.json";

// The page and the start-up choice walk the video configuration files level by
// level; deeper nesting than this (objects and arrays) is refused before any walk.
inline constexpr int kMaxVideoConfigDepth = 32;

// A video configuration file's (or the static one's) content: null when it cannot be read, is not
// valid JSON or nests deeper than kMaxVideoConfigDepth. *too_deep (when given)
// tells the last case, which is logged as an error.
nlohmann::json read_video_config(const std::string& path, bool* too_deep = nullptr);

// The form path of the first choice down a video configuration object, below
// the path prefix s: the first option of the first group that has one, then
// down that option while it holds further groups; "-unknown" ends a path that
// reaches no option. Objects are taken in key order.
std::string nextVideoString(const nlohmann::json& m, const std::string& s);

// At start-up: the form path of the video configuration file's first choice.
void findDefaultVideo();

// Puts the video page's VideoConfig into dict for the templates video.html and
// video-groups.html: per level, a section Group for each group, with a section
// Option for each option (Name, Path, Chosen, Leaf with Params, Sub holding the
// level below as an include VIDEO_GROUPS and Hidden); a section Static for each
// static parameter (Name, Id, and a section Choices of Option sections with
// Value and Selected, or Text with Value). The template helpers decide what is chosen and shown.
void fill_video_config(const nlohmann::json& video_config, ctemplate::TemplateDictionary* dict);

}  // namespace webui
