#pragma once

#include <cstddef>
#include <string>

namespace webui {

// The largest body a page form needs; every route takes this unless the
// table in body_limits.cpp names it.
inline constexpr std::size_t kFormBodyLimit = 64 * 1024;

// The largest request body the route at path accepts.
std::size_t body_limit_for(const std::string& path);

// The largest limit of any route: what the HTTP library may ever read.
std::size_t largest_body_limit();

}  // namespace webui
