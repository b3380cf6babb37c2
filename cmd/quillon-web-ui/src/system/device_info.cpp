/*
 * Gathers device and network state into two JSON files, each built whole in memory and handed to
 * writeToFile, which skips the write when the content is unchanged and only logs a failure.
 * about() asks for the network status itself, while info() takes it from the page data.
 */
#include "system/device_info.h"

#include <algorithm>

#include "platform/root_path.h"
#include "render/json_text.h"
#include "system/device_status.h"
#include "system/files.h"

namespace webui {

namespace {

std::string without(std::string text, char c) {
    text.erase(std::remove(text.begin(), text.end(), c), text.end());
    return text;
}

}  // namespace

void about() {
    const NetworkStatus net = getNetworkParams();
    // The map orders the members by name, so equal values come out in the same order on each call.
    // Newlines are stripped because the getters return file content and command output as read.
    const std::map<std::string, std::string> members = {
        {"FallbackIP", net.AddrFb},
        {"FirmwareVersion", without(getFirmwareVersion(), '\n')},
        {"Format", without(getQuillonShortname(), '\n')},
        {"GateWay", net.Gate},
        {"HardwareVersion", getHardwareVersion()},
        {"HostName", net.AvahiName},
        {"IPAddress", net.Addr},
        {"MCUVersion", without(getMcuVersion(), '\n')},
        {"NetworkConfigMethod", net.Method},
        {"NetworkMask", net.Mask},
        {"SerialNumber", without(net.Mac, ':')},
        {"Status", without(getQuillonStatus(), '\n')},
    };
    writeToFile(platform::root_path("/etc/quillon-ndinet-about-settings.json"), flat_json(members));
}

void info(const TemplateArguments& targs) {
    std::string channels;
    // Both channels report the same mode; only ChNum differs. The comma goes before the second
    // object, so none trails the list.
    for (int ch = 1; ch <= 2; ++ch) {
        if (ch > 1) channels += ",";
        channels += "{\"ChNum\":" + std::to_string(ch) +
                    ",\"Mode\":" + json_quote(getCurrentOperatingMode()) +
                    ",\"Status\":\"active\",\"Stream\":\"\"}";
    }
    const std::string content = "{\"DeviceName\":" + json_quote(getHardwareVersion()) +
                                ",\"HostName\":" + json_quote(targs.Net.AvahiName) +
                                ",\"IPAddress\":" + json_quote(targs.Net.Addr) + ",\"chInfo\":[" +
                                channels + "]}";
    writeToFile(platform::root_path("/etc/info.json"), content);
}

}  // namespace webui
