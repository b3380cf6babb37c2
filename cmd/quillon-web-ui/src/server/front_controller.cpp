/*
 * Turns a request into a rendered page, a redirect or a plain-text error. rootHandler settles
 * whether there is a session, gathers the device information, and asks front_gate what to do; only
 * Gate::page leads on to the route's handler, whose result is either a redirect or a template to
 * render. gate_for puts the same question to front_gate without running a page. The pending reboot
 * and the sessions are shared state, and the update lock is a file, so answers can change from one
 * request to the next.
 */
#include "server/front_controller.h"

#include <glog/logging.h>
#include <sys/stat.h>
#include <unistd.h>

#include "auth/sessions.h"
#include "platform/root_path.h"
#include "render/render.h"
#include "server/routes.h"
#include "server/web_state.h"
#include "system/device_info.h"
#include "system/network_status.h"

namespace webui {

namespace {

constexpr const char* kNotFound = "404 page not found\n";

bool contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

void answer_text(httplib::Response& w, int status, const std::string& text) {
    w.status = status;
    w.set_content(text, "text/plain; charset=utf-8");
}

}  // namespace

PageHandler route_for(const std::string& path) {
    const Route* route = find_route(path);
    return route == nullptr ? nullptr : route->handler;
}

Gate front_gate(const GateFacts& f) {
    const bool login_path = contains(f.path, "login");
    // Comes before the route lookup, so a client without a session is sent to the login even for
    // an unknown path, not told 404.
    if (!f.authorized && !login_path) return Gate::login_redirect;
    if (f.authorized && login_path) return Gate::dashboard_redirect;
    if (route_for(f.path) == nullptr) return Gate::not_found;
    if (f.reboot_requested && !contains(f.path, "reboot")) return Gate::reboot_redirect;
    // Without a session only a login path gets this far; sending it to update-progress would just
    // bring it back to the login redirect.
    if (f.authorized && !contains(f.path, "update-progress") && f.update_in_progress)
        return Gate::update_redirect;
    return Gate::page;
}

bool is_authorized(const httplib::Request& req) {
    const std::optional<std::string> cookie = request_cookie(req, kSessionCookie);
    return cookie && authorizedSessions.contains(*cookie);
}

Gate gate_for(const httplib::Request& req) {
    // The values follow the field order of GateFacts; three of them are bool, so a swapped pair
    // would still compile.
    return front_gate({req.path, is_authorized(req), rebootRequested.load(), updateInProgress()});
}

bool updateInProgress() {
    // Anyone may leave something at that name in /tmp: only a plain file of
    // this server's own user (as it and the update runner make it) is the lock.
    struct stat st {};
    // lstat does not follow links, so a link fails S_ISREG whatever it points to. A missing file
    // means no update.
    return lstat(platform::root_path(kUpdateLockFile).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_uid == geteuid();
}

void rootHandler(httplib::Response& w, const httplib::Request& req, const Form& form) {
    const WebRequest request{req, form};
    const bool authorized = is_authorized(req);
    if (authorized) networkParamsForSession();
    {
        // These arguments serve info alone and end with the block; the page is rendered from
        // page.data.
        TemplateArguments targs;
        targs.Net = getNetworkParams();
        info(targs);
    }
    logEntry();

    // Done before the gate, so the cookie is dropped whichever answer follows.
    if (!authorized) delete_session_cookie(w);

    // Uses the session result found above instead of calling gate_for, so the cookie handling and
    // the gate agree.
    switch (front_gate({req.path, authorized, rebootRequested.load(), updateInProgress()})) {
        case Gate::login_redirect:
            LOG(INFO) << "Not authorized - redirecting";
            return redirect(w, req.path, "login");
        case Gate::dashboard_redirect:
            LOG(INFO) << "Already authorized - redirecting";
            return redirect(w, req.path, "dashboard");
        case Gate::not_found:
            LOG(INFO) << "rootHandler: No mapping for \"" << req.path << "\". 404";
            return answer_text(w, 404, kNotFound);
        case Gate::reboot_redirect:
            LOG(INFO) << "Reboot requested - redirecting";
            return redirect(w, req.path, "reboot");
        case Gate::update_redirect:
            LOG(INFO) << "Update in progress - redirecting";
            return redirect(w, req.path, "update-progress");
        case Gate::page:
            break;
    }

    // The handler is not null here, as front_gate answers not_found for a path without one.
    PageResult page = route_for(req.path)(w, request);
    // A redirect takes precedence: the template name is then not looked at.
    if (!page.redirect.empty()) {
        LOG(INFO) << "Redirecting to: " << page.redirect;
        return redirect(w, req.path, page.redirect);
    }
    page.data.Name = page_title(page.template_name);
    // The page is rendered into a string first, so a failure can still be answered with another
    // status and no partial page.
    std::string body, error;
    switch (render_page(page.template_name, page.data, &body, &error)) {
        case RenderResult::ok:
            w.status = 200;
            w.set_content(body, "text/html; charset=utf-8");
            return;
        case RenderResult::parse_error:
            LOG(ERROR) << error;
            return answer_text(w, 500, "500 internal server error\n");
        // A template that fails while being filled gets the same answer as an unknown path, and is
        // logged only as information; one that does not parse gives 500.
        case RenderResult::execute_error:
            LOG(INFO) << "execute error: " << error;
            return answer_text(w, 404, kNotFound);
    }
}

}  // namespace webui
