#pragma once

#include <chrono>

namespace webui {

// Milliseconds left until `deadline`, rounded up, and 0 once it has passed: a
// poll time-out that never ends a wait early.
inline int millis_until(std::chrono::steady_clock::time_point deadline) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

}  // namespace webui
