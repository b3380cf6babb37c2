// The video parameters page: the options of the video configuration file, the
// static parameters, and the parameter file with which the engine unit runs.
#include <glog/logging.h>

#include <mutex>
#include <optional>

#include "forms/validate.h"
#include "pages/pages.h"
#include "platform/root_path.h"
#include "render/template_functions.h"
#include "render/video_form.h"
#include "render/ws_servers.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_status.h"
#include "system/files.h"
#include "system/network_status.h"

namespace webui {

namespace {

constexpr const char* kVideoParamsFile = "/etc/quillon-params";
constexpr const char* kStaticFieldPrefix = "video-app-param-static-";
// The parameters become one line of the engine's command line.
constexpr std::size_t kMaxPosted = 4096;

// Why a posted value cannot be used, or nullptr.
const char* refused(const std::string& value) {
    if (value.size() > kMaxPosted) return "is longer than 4096 bytes";
    return has_control_character(value) ? "holds a control character" : nullptr;
}

// How far applying the parameters got.
enum class Applied { not_stored, stored, restarted };

// The engine is restarted only once its parameter file holds the new
// parameters: a restart with the old file would only interrupt the video.
Applied videoSetupMode(const std::string& params) {
    LOG(INFO) << "Setting params to: " << params;
    {
        std::lock_guard lock(settings_files_lock());
        if (!write_settings_file(platform::root_path(kVideoParamsFile), params))
            return Applied::not_stored;
    }
    const CommandResult restart = run_command({"systemctl", "restart", "QuillonRunner"});
    if (!restart.ok) LOG(ERROR) << "Could not restart QuillonRunner (" << restart.error << ")";
    return restart.ok ? Applied::restarted : Applied::stored;
}

// What the user is told after a post: the browser sends the chosen path, and
// the parameters only when the choice ended at an option that has them.
void tell(TemplateArguments& d, std::optional<Applied> applied) {
    d.MessageIsError = applied != Applied::restarted;
    if (!applied) {
        d.Message = "Nothing applied: choose an option in every group, then apply again.";
    } else if (*applied == Applied::restarted) {
        d.Message = "Video parameters applied; the video restarts.";
    } else if (*applied == Applied::stored) {
        d.Message = "Video parameters stored, but the video could not be restarted.";
    } else {
        d.Message =
            "Video parameters not applied: they could not be stored, so the video runs on "
            "unchanged.";
    }
}

// The first posted value that cannot be used, as a message; empty when all can.
std::string check_posted(const Form& form, const nlohmann::json& statics) {
    std::vector<std::string> fields = {"video-app-params", "video-form-path"};
    for (const auto& [name, value] : statics.items())
        fields.push_back(kStaticFieldPrefix + stringify(name));
    for (const std::string& field : fields)
        if (const char* why = refused(form.posted(field)); why != nullptr)
            return "Video parameters not applied: " + field + " " + why + ".";
    return "";
}

}  // namespace

PageResult videoHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    PageResult page{"video.html", {}, ""};
    std::string params = r.form.posted("video-app-params");
    const std::string form_path = r.form.posted("video-form-path");
    // A file nested too deep is refused with a message and nothing applied.
    bool too_deep = false;
    const nlohmann::json config =
        read_video_config(platform::root_path(kVideoConfigFile), &too_deep);
    nlohmann::json statics;
    if (config.is_object())
        statics = read_video_config(platform::root_path(kVideoStaticFile), &too_deep);
    if (too_deep)
        page.data.Message = "Video configuration not shown: it nests deeper than " +
                            std::to_string(kMaxVideoConfigDepth) + " levels.";
    if (!config.is_object() || !statics.is_object()) return page;

    TemplateArguments& d = page.data;
    d.Message = check_posted(r.form, statics);
    if (d.Message.empty()) {
        for (const auto& [name, value] : statics.items()) {
            const std::string id = stringify(name);
            const std::string posted = r.form.posted(kStaticFieldPrefix + id);
            if (!posted.empty()) videoForm.remember_static(id, posted);
        }
        std::optional<Applied> applied;
        if (!params.empty()) {
            for (const std::string& value : videoForm.static_values()) params += " " + value;
            LOG(INFO) << "request is: " << params;
            applied = videoSetupMode(params);
        }
        // The chosen path stands for what the engine runs with (the dashboard
        // shows it): parameters that were not stored leave it as it was.
        if (!form_path.empty() && applied != Applied::not_stored) videoForm.set_input(form_path);
        if (!params.empty() || !form_path.empty()) tell(d, applied);
    } else {
        d.MessageIsError = true;
    }

    d.Net = getNetworkParams();
    d.HWVersion = getHardwareVersion();
    d.WSStatus = ws_servers_for(r.host(), wsStatusPort, d.Net.Addr, d.Net.AddrFb);
    d.VideoConfig = {{"Name", kVideoFormRoot},
                     {"FullName", kVideoFormRoot},
                     {"Data", config},
                     {"DataStatic", statics},
                     {"FormPath", videoForm.input()}};
    return page;
}

}  // namespace webui
