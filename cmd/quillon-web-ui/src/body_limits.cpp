#include "body_limits.h"

#include <algorithm>
#include <map>

#include "pages.h"

namespace webui {

namespace {

// Routes whose bodies may be larger than a page form (file uploads), one line
// each, with the limit named beside the route's handler.
const std::map<std::string, std::size_t> kLargeBodies = {
    {"/settings", kSettingsBodyLimit},
};

}  // namespace

std::size_t body_limit_for(const std::string& path) {
    const auto it = kLargeBodies.find(path);
    return it == kLargeBodies.end() ? kFormBodyLimit : it->second;
}

std::size_t largest_body_limit() {
    std::size_t largest = kFormBodyLimit;
    for (const auto& [path, limit] : kLargeBodies) largest = std::max(largest, limit);
    return largest;
}

}  // namespace webui
