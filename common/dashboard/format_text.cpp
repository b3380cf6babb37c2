#include <iterator>

#include "dashboard.h"

namespace dashboard {
namespace {

// Runs of consecutive codes that share a resolution; the rate words follow
// the codes in order.
struct format_run {
    int first_code;
    const char* resolution;
    const char* rates[5];
};

constexpr format_run kFormats[] = {
    {1, "1080p", {"23.97", "24", "25", "29.97", "30"}},
    {6, "720p", {"50", "59.94", "60"}},
    {19, "1080i", {"50", "59.94", "60"}},
    {41, "1080p", {"50", "59.94", "60"}},
    {49, "2160p", {"23.97", "24", "25", "29.97", "30"}},
};

}  // namespace

std::string format_text(int code) {
    for (const format_run& run : kFormats) {
        // Compared before subtracting: the most negative code would overflow.
        if (code < run.first_code) continue;
        const auto index = static_cast<size_t>(code - run.first_code);
        if (index >= std::size(run.rates)) continue;
        if (run.rates[index] == nullptr) break;
        return std::string(run.resolution) + run.rates[index];
    }
    return "VIDEO FORMAT INVALIDINPUT";
}

}  // namespace dashboard
