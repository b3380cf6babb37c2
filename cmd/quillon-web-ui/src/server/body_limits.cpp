/*
 * Looks up the size limits of bodies and uploaded files in the route table, with the form limit as
 * the fallback.
 */
#include "server/body_limits.h"

#include <algorithm>

#include "server/routes.h"

namespace webui {

std::size_t body_limit_for(const std::string& path, bool multipart) {
    const Route* route = find_route(path);
    return !multipart || route == nullptr ? kFormBodyLimit : route->multipart_body_limit;
}

std::size_t largest_body_limit() {
    // Starting from the form limit keeps the result no smaller than what body_limit_for gives for
    // any path.
    std::size_t largest = kFormBodyLimit;
    for (const Route& route : routes()) largest = std::max(largest, route.multipart_body_limit);
    return largest;
}

std::optional<PartLimit> part_limit_for(const std::string& path, const std::string& field) {
    const Route* route = find_route(path);
    if (route == nullptr) return std::nullopt;
    for (const FileFieldLimit& file : route->file_limits)
        if (file.field == field) return file.limit;
    return std::nullopt;
}

}  // namespace webui
