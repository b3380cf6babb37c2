#pragma once

#include <httplib.h>

#include <string>

#include "render/template_arguments.h"
#include "server/web_request.h"

namespace webui {

// What a page handler returns: the template to render, its page data, and a
// redirect target (empty for none). A handler may set headers (cookies) on the
// response, never a body: the front controller writes the answer.
struct PageResult {
    std::string template_name;
    TemplateArguments data;
    std::string redirect;
};

using PageHandler = PageResult (*)(httplib::Response& w, const WebRequest& r);

PageResult dashboardHandler(httplib::Response& w, const WebRequest& r);
PageResult networkHandler(httplib::Response& w, const WebRequest& r);
PageResult loginHandler(httplib::Response& w, const WebRequest& r);
PageResult logoutHandler(httplib::Response& w, const WebRequest& r);
PageResult avHandler(httplib::Response& w, const WebRequest& r);
PageResult videoHandler(httplib::Response& w, const WebRequest& r);

// The settings page and what its "button" hands on: password change and uploads.
PageResult settingsHandler(httplib::Response& w, const WebRequest& r);
PageResult passwdHandler(httplib::Response& w, const WebRequest& r);
PageResult updateHandler(httplib::Response& w, const WebRequest& r);
PageResult updateConfigHandler(httplib::Response& w, const WebRequest& r);
PageResult updategroupHandler(httplib::Response& w, const WebRequest& r);

PageResult updateProgressHandler(httplib::Response& w, const WebRequest& r);
PageResult rebootHandler(httplib::Response& w, const WebRequest& r);
PageResult softRebootHandler(httplib::Response& w, const WebRequest& r);

}  // namespace webui
