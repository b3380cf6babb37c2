/*
 * Builds the dashboard page, first restarting the video engine if the posted form asks for it. The
 * restart comes before the state is gathered, so the page shows what is read afterwards.
 */
#include <glog/logging.h>

#include <algorithm>

#include "pages/pages.h"
#include "render/ws_servers.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_info.h"
#include "system/device_status.h"
#include "system/network_status.h"

namespace webui {

PageResult dashboardHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    PageResult page{"dashboard.html", {}, ""};
    TemplateArguments& d = page.data;
    // Only the request body counts here; the same field in the address does not trigger a restart.
    if (!r.form.posted("request-video-restart").empty()) {
        const CommandResult restart = run_command({"systemctl", "restart", "QuillonRunner"});
        if (!restart.ok) LOG(ERROR) << "Could not restart QuillonRunner (" << restart.error << ")";
        d.Message = restart.ok ? "Video engine restarted."
                               : "Could not restart the video engine (" + restart.error + ").";
        d.MessageIsError = !restart.ok;
    }
    d.Net = getNetworkParams();
    d.HWVersion = getHardwareVersion();
    d.VideoInput = getVideoParams();
    d.Serial = d.Net.Mac;
    // The serial is the MAC address without its colons: "00:11:22:aa:bb:cc" gives "001122aabbcc".
    d.Serial.erase(std::remove(d.Serial.begin(), d.Serial.end(), ':'), d.Serial.end());
    d.Version = getFirmwareVersion();
    d.Status = getQuillonStatus();
    d.Shortname = getQuillonShortname();
    about();
    info(d);
    // Needs d.Net filled in above, for the current and the fallback address.
    d.WSStatus = ws_servers_for(r.host(), wsStatusPort, d.Net.Addr, d.Net.AddrFb);
    return page;
}

}  // namespace webui
