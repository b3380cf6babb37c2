#pragma once

#include <httplib.h>

#include <string>

#include "forms/form.h"
#include "pages/pages.h"

namespace webui {

// The page handler for an exact request path, or nullptr.
PageHandler route_for(const std::string& path);

// What the gates of the front controller decide for a request, in their order.
enum class Gate {
    login_redirect,      // no session, and not a login page
    dashboard_redirect,  // a session asking for the login page
    not_found,           // not in the route table
    reboot_redirect,     // a reboot is pending
    update_redirect,     // an update is under way
    page,                // on to the page handler
};

struct GateFacts {
    std::string path;
    bool authorized = false;
    bool reboot_requested = false;
    bool update_in_progress = false;
};

Gate front_gate(const GateFacts& facts);

// Whether the request carries the cookie of a valid session.
bool is_authorized(const httplib::Request& req);
// The gate a request would meet now.
Gate gate_for(const httplib::Request& req);

// The update lock, present while an update runs.
inline constexpr const char* kUpdateLockFile = "/tmp/quillon-update-lock";
// Whether an update is under way: the lock stands, a regular file (not a
// link) of this process's user.
bool updateInProgress();

// Every page request: device information, session, gates, the page handler,
// then the redirect or the rendered page.
void rootHandler(httplib::Response& w, const httplib::Request& req, const Form& form);

}  // namespace webui
