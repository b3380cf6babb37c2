#include <glog/logging.h>

#include <mutex>

#include "pages/pages.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_info.h"
#include "system/device_status.h"
#include "system/network_status.h"

namespace webui {

namespace {

// Only a reboot that was started locks every page to the reboot page; one
// request at a time tries, so concurrent first requests start the unit once.
bool request_reboot() {
    static std::mutex starting;
    std::lock_guard lock(starting);
    if (rebootRequested.load()) return true;
    const CommandResult start = run_command({"systemctl", "start", "QuillonRebootRequest"});
    if (!start.ok) {
        LOG(ERROR) << "Could not start reboot request (" << start.error << ")";
        return false;
    }
    rebootRequested.store(true);
    return true;
}

PageResult device_page(const char* template_name) {
    PageResult page{template_name, {}, ""};
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    info(page.data);
    return page;
}

}  // namespace

PageResult rebootHandler(httplib::Response& /*w*/, const WebRequest& /*r*/) {
    logEntry();
    const bool requested = request_reboot();
    PageResult page = device_page("reboot.html");
    page.data.Message = requested ? "The device is restarting. Log in again once it is back."
                                  : "Could not restart the device.";
    page.data.MessageIsError = !requested;
    return page;
}

PageResult softRebootHandler(httplib::Response& /*w*/, const WebRequest& /*r*/) {
    logEntry();
    return device_page("soft-reboot.html");
}

}  // namespace webui
