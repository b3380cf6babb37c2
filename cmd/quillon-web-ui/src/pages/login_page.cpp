/*
 * Handles logging in and out, tying the password check to the session list and the browser's
 * cookie. A login adds a new session to the list and hands it out as a cookie; a logout undoes
 * both.
 */
#include "auth/login_guard.h"
#include "auth/password.h"
#include "auth/sessions.h"
#include "pages/pages.h"
#include "system/device_status.h"
#include "system/network_status.h"

namespace webui {

PageResult loginHandler(httplib::Response& w, const WebRequest& r) {
    logEntry();
    PageResult page{"login.html", {}, ""};
    const std::string stored = getCurrentPassword();
    const std::string password = r.form.posted("auth_password");
    // An empty password, as on first opening the page, only prompts and never reaches the guard,
    // so it does not count as a failure.
    if (password.empty()) {
        page.data.Message = "Enter password";
    } else if (!loginGuard.check(r.http.remote_addr, password, stored)) {
        page.data.Message = "Password invalid";
        page.data.MessageIsError = true;
    } else {
        const std::string session = generateSessionHash();
        authorizedSessions.add(session);
        set_session_cookie(w, session);
        page.redirect = "dashboard";
    }
    page.data.HideMenu = true;
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    return page;
}

PageResult logoutHandler(httplib::Response& w, const WebRequest& r) {
    logEntry();
    if (const std::optional<std::string> session = r.cookie(kSessionCookie)) {
        authorizedSessions.remove(*session);
        delete_session_cookie(w);
    }
    return {"", {}, "login"};
}

}  // namespace webui
