#pragma once

#include <cstddef>
#include <span>
#include <string_view>

#include "pages/pages.h"
#include "server/body_limits.h"

namespace webui {

// A file field with a bound of its own, checked while its bytes arrive.
struct FileFieldLimit {
    std::string_view field;
    PartLimit limit;
};

// One request path the front controller serves: its page handler and what
// its request bodies may hold.
struct Route {
    std::string_view path;
    PageHandler handler;
    // The largest multipart body (one carrying files); any other body is held
    // to kFormBodyLimit.
    std::size_t multipart_body_limit;
    std::span<const FileFieldLimit> file_limits;
};

// Every route, one row per exact request path.
std::span<const Route> routes();

// The route of an exact request path, or nullptr.
const Route* find_route(std::string_view path);

}  // namespace webui
