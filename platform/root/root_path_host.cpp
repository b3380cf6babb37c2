/*
 * Puts the directory in QUILLON_ROOT before a path, or returns the path alone when that is unset
 * or empty.
 */
#include <cstdlib>

#include "platform/root_path.h"

namespace platform {

std::string root_path(std::string_view absolute) {
    const char* root = std::getenv("QUILLON_ROOT");
    if (root == nullptr || *root == '\0') return std::string(absolute);
    // "/tmp/r/" and "/dev/mem" give "/tmp/r/dev/mem".
    std::string out(root);
    while (!out.empty() && out.back() == '/') out.pop_back();
    if (!absolute.empty() && absolute.front() != '/') out.push_back('/');
    out.append(absolute);
    return out;
}

}  // namespace platform
