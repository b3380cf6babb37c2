/*
 * Holds the table that ties request paths to page handlers and body limits. A lookup scans it for
 * an exact match, and a compile-time check keeps its paths distinct. Callers get views of and
 * pointers into the table itself, which lasts as long as the program, so they have nothing to
 * free.
 */
#include "server/routes.h"

#include <algorithm>
#include <array>

#include "forms/uploads.h"

namespace webui {

namespace {

constexpr const char* kNdiFileTooLarge = "The file is too large for an NDI file.";
constexpr FileFieldLimit kSettingsFileLimits[] = {
    {"update_configfile", {kNdiFileLimit, kNdiFileTooLarge}},
    {"update_groupfile", {kNdiFileLimit, kNdiFileTooLarge}},
};
// Firmware update packages come through the settings page.
constexpr std::size_t kSettingsBodyLimit = std::size_t{512} << 20;

// Only /settings has a multipart limit of its own and bounds on single file fields.
constexpr std::array kRoutes = {
    Route{"/", dashboardHandler, kFormBodyLimit, {}},
    Route{"/dashboard", dashboardHandler, kFormBodyLimit, {}},
    Route{"/network", networkHandler, kFormBodyLimit, {}},
    Route{"/login", loginHandler, kFormBodyLimit, {}},
    Route{"/logout", logoutHandler, kFormBodyLimit, {}},
    Route{"/videoset", avHandler, kFormBodyLimit, {}},
    Route{"/video", videoHandler, kFormBodyLimit, {}},
    Route{"/settings", settingsHandler, kSettingsBodyLimit, kSettingsFileLimits},
    Route{"/update-progress", updateProgressHandler, kFormBodyLimit, {}},
    Route{"/reboot", rebootHandler, kFormBodyLimit, {}},
    Route{"/soft-reboot", softRebootHandler, kFormBodyLimit, {}},
};

// A second row for a path would never be reached.
constexpr bool paths_are_unique() {
    // Starting j at i + 1 compares each pair once and no row with itself.
    for (std::size_t i = 0; i < kRoutes.size(); ++i)
        for (std::size_t j = i + 1; j < kRoutes.size(); ++j)
            if (kRoutes[i].path == kRoutes[j].path) return false;
    return true;
}
static_assert(paths_are_unique());

}  // namespace

std::span<const Route> routes() { return kRoutes; }

// The whole path must match: /network is found, /network/ gives nullptr.
const Route* find_route(std::string_view path) {
    const auto it = std::find_if(kRoutes.begin(), kRoutes.end(),
                                 [&](const Route& route) { return route.path == path; });
    return it == kRoutes.end() ? nullptr : &*it;
}

}  // namespace webui
