#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace webui {

// The largest body a page form needs; every body takes this but a multipart
// one sent to a route whose row (server/routes.cpp) allows more.
inline constexpr std::size_t kFormBodyLimit = 64 * 1024;

// The largest request body the route at path accepts, multipart or not.
std::size_t body_limit_for(const std::string& path, bool multipart);

// The largest limit of any route: what the HTTP library may ever read.
std::size_t largest_body_limit();

// A bound on one file of a multipart body, and the answer to a file beyond it.
struct PartLimit {
    std::size_t bytes;
    const char* refusal;
};

// The bound on the file field of that name sent to path, if it has one.
std::optional<PartLimit> part_limit_for(const std::string& path, const std::string& field);

}  // namespace webui
