#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "system/network_status.h"

namespace webui {

// Websocket addresses a page connects to; Backup is empty when there is none.
struct WSServers {
    std::string Primary;
    std::string Backup;
};

// The page data handed to every page template. A handler fills the fields of
// its page; the templates read them by these names.
struct TemplateArguments {
    std::string Name;
    std::string Shortname;
    NetworkStatus Net;
    std::string Serial;
    std::string VideoInput;
    nlohmann::json VideoConfig;
    std::string Status;
    WSServers WSUpdate;
    WSServers WSStatus;
    std::string Version;
    std::string Message;
    bool MessageIsError = false;  // Message tells of a failure, not a result
    bool HideMenu = false;
    std::string HWVersion;
    std::string Brightness;
    std::string Mode;
    std::string Txpm, Txnetprefix, Txnetmask, Txmcttl;
    std::string Rxpm;
    std::string Ndidisserv, Ndidisservip;
    std::string AnalogAudioInGain, AnalogAudioOutGain, AnalogAudiooutputselect, Oled, VideoInputSel,
        Osd, HdmiTimeout, Vid12g_loop_if;
    std::string Hdmi1SourceName, Hdmi1SourceIp, FosourceName, FosourceIp;
    std::string GlowMode, Hdmi1csc, NDIAudio, Delfs;
    std::string NDISource;
    std::string Contstat, Vidres, Vidfr, Vidsra, Audch, Audsr, Avbr;
    std::string Hdmi2SourceName, Hdmi2SourceIp, Hdmi2FosourceName, Hdmi2FosourceIp;
    std::string Hdmi2GlowMode, Hdmi2csc, Hdmi2NDIAudio, Hdmi2Delfs;
};

}  // namespace webui
