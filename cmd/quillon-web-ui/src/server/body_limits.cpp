#include "server/body_limits.h"

#include <algorithm>
#include <map>
#include <utility>

#include "forms/uploads.h"
#include "pages/pages.h"

namespace webui {

namespace {

// Routes whose bodies may be larger than a page form (file uploads), one line
// each, with the limit named beside the route's handler.
const std::map<std::string, std::size_t> kLargeBodies = {
    {"/settings", kSettingsBodyLimit},
};

// File fields with a bound of their own, checked while they arrive.
constexpr const char* kNdiFileTooLarge = "The file is too large for an NDI file.";
const std::map<std::pair<std::string, std::string>, PartLimit> kPartLimits = {
    {{"/settings", "update_configfile"}, {kNdiFileLimit, kNdiFileTooLarge}},
    {{"/settings", "update_groupfile"}, {kNdiFileLimit, kNdiFileTooLarge}},
};

}  // namespace

std::size_t body_limit_for(const std::string& path, bool multipart) {
    const auto it = kLargeBodies.find(path);
    return !multipart || it == kLargeBodies.end() ? kFormBodyLimit : it->second;
}

std::size_t largest_body_limit() {
    std::size_t largest = kFormBodyLimit;
    for (const auto& [path, limit] : kLargeBodies) largest = std::max(largest, limit);
    return largest;
}

std::optional<PartLimit> part_limit_for(const std::string& path, const std::string& field) {
    const auto it = kPartLimits.find({path, field});
    if (it == kPartLimits.end()) return std::nullopt;
    return it->second;
}

}  // namespace webui
