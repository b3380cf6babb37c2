#include <mutex>

#include "auth/login_guard.h"
#include "auth/password.h"
#include "pages/pages.h"
#include "server/web_state.h"
#include "system/device_status.h"
#include "system/network_status.h"

namespace webui {

namespace {

constexpr std::size_t kShortestPassword = 7;
constexpr const char* kChanged = "Password changed!";

// The notice of a password change; the stored hash is replaced only when
// every check passes.
std::string change_password(const std::string& client, const std::string& current,
                            const std::string& next, const std::string& repeated) {
    std::lock_guard lock(settings_files_lock());
    if (!loginGuard.check(client, current, getCurrentPassword()))
        return "Current password invalid.";
    if (next.size() < kShortestPassword)
        return "New password has to be at least 7 characters long.";
    if (next != repeated) return "New passwords don't match";
    const std::optional<std::string> hash = bcrypt_hash(next);
    if (!hash || !store_password_hash(*hash)) return "Couldn't change the password";
    return kChanged;
}

}  // namespace

PageResult passwdHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    PageResult page{"settings.html", {}, ""};
    // Passwords come from a posted body only: one in the address would be
    // kept in the browser's history and in logs along the way.
    const std::string current = r.form.posted("auth_password");
    if (current.empty()) return page;
    page.data.Message =
        change_password(r.http.remote_addr, current, r.form.posted("auth_password0"),
                        r.form.posted("auth_password1"));
    page.data.MessageIsError = page.data.Message != kChanged;
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    return page;
}

}  // namespace webui
