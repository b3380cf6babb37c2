#include <fcntl.h>
#include <glog/logging.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "forms/uploads.h"
#include "pages/pages.h"
#include "platform/root_path.h"
#include "render/ws_servers.h"
#include "server/front_controller.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_status.h"
#include "system/files.h"
#include "system/network_status.h"

namespace webui {

namespace {

constexpr const char* kPackagePathFile = "/tmp/quillon-update-package";
// The update runner installs what these name as root: nobody else may change
// them, so they are not writable by others.
constexpr mode_t kUpdateFileMode = 0644;

bool unit(const char* verb, const char* name, std::string* error) {
    const CommandResult r = run_command({"systemctl", verb, name});
    *error = r.error;
    return r.ok;
}

int create_update_lock(const std::string& path) {
    return open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                kUpdateFileMode);
}

// Creates the update lock; false when an update holds it already (*busy set)
// or it cannot be made. Creation is one step, so of simultaneous uploads only
// one gets it. Whatever else stands at its name (another user's file, a link,
// a folder) is no lock: it is cleared to make room.
bool take_update_lock(bool* busy, std::string* error) {
    const std::string path = platform::root_path(kUpdateLockFile);
    int fd = create_update_lock(path);
    if (fd < 0 && errno == EEXIST && !updateInProgress() &&
        (unlink(path.c_str()) == 0 || rmdir(path.c_str()) == 0))
        fd = create_update_lock(path);
    if (fd >= 0) return close(fd), true;
    const int open_error = errno;
    *busy = open_error == EEXIST && updateInProgress();
    *error = std::string("create update lock: ") + std::strerror(open_error);
    return false;
}

// An update that could not be handed to the update runner: nothing of it is
// left behind (the package, when it was stored, its path file and the lock)
// and the video engine runs again.
void abandon_update(const std::string& package, PageResult& page, const char* notice) {
    if (!package.empty()) {
        unlink(platform::root_path(package).c_str());
        unlink(platform::root_path(kPackagePathFile).c_str());
    }
    unlink(platform::root_path(kUpdateLockFile).c_str());
    std::string error;
    if (!unit("start", "QuillonRunner", &error))
        LOG(ERROR) << "Could not start QuillonRunner (" << error << ")";
    page.data.Message = notice;
    page.data.MessageIsError = true;
}

// The update under the settings files' lock, once the upload is whole on disk.
// The update lock is taken first: an upload that finds an update under way
// stops nothing and stores nothing.
void hand_over_update(const FormFile& upload, const std::string& package, PageResult& page) {
    std::lock_guard lock(settings_files_lock());
    std::string error;
    bool busy = false;
    if (!take_update_lock(&busy, &error)) {
        LOG(INFO) << "Could not save file.. " << error;
        page.data.Message = busy ? "An update is in progress: this package was not used."
                                 : "Could not store the update package.";
        page.data.MessageIsError = true;
        return;
    }
    if (unit("stop", "QuillonRunner", &error)) {
        LOG(INFO) << "stopped  QuillonRunner done";
    } else {
        LOG(ERROR) << "Could not stop QuillonRunner (" << error << ")";
    }
    if (!store_upload(upload, platform::root_path(package), kUpdateFileMode, &error)) {
        LOG(INFO) << "Could not save file.. " << error;
        // Nothing of this upload was stored; what stands at that name stays.
        return abandon_update("", page, "Could not store the update package.");
    }
    if (!write_owned_file(platform::root_path(kPackagePathFile), package + "\n", kUpdateFileMode)) {
        LOG(INFO) << "Could not save file.. " << kPackagePathFile << " cannot be written";
        return abandon_update(package, page, "Could not store the update package.");
    }
    if (!unit("start", "QuillonUpdateRunner", &error)) {
        LOG(ERROR) << "Could not start update (" << error << ")";
        return abandon_update(package, page, "Could not start the update.");
    }
    page.redirect = "update-progress";
}

// An upload whose bytes could not be kept while it arrived: said on the page.
bool refused_unkept(const FormFile* upload, PageResult& page) {
    if (upload == nullptr || upload->error.empty()) return false;
    LOG(INFO) << "Could not keep the upload " << upload->filename << ": " << upload->error;
    page.data.Message = "Could not store the file: " + upload->error + ".";
    page.data.MessageIsError = true;
    return true;
}

// Replaces one of the finder's NDI files whole with an upload. A stored file
// goes on to the update page; what failed comes back on the settings page.
PageResult store_ndi_file(const WebRequest& r, const char* field, const char* target,
                          const std::string& label, bool restart_finder) {
    PageResult page{"settings.html", {}, ""};
    const FormFile* upload = r.form.file(field);
    if (refused_unkept(upload, page)) return page;
    const std::optional<std::uint64_t> size = upload ? upload_size(*upload) : std::nullopt;
    if (!size) return page;
    if (*size > kNdiFileLimit) {
        page.data.Message = "The file is too large for an NDI file.";
        page.data.MessageIsError = true;
        return page;
    }
    std::lock_guard lock(settings_files_lock());
    std::string error;
    if (!store_upload(*upload, platform::root_path(target), kUpdateFileMode, &error)) {
        LOG(INFO) << "Could not save file.. " << error;
        page.data.Message = "Could not store the " + label + ".";
        page.data.MessageIsError = true;
        return page;
    }
    if (restart_finder) {
        if (unit("stop", "QuillonRestartSourceFinder", &error)) {
            LOG(INFO) << "stopped  source finder done";
        } else {
            LOG(ERROR) << "Could not stop Source Finder (" << error << ")";
        }
        if (unit("start", "QuillonRestartSourceFinder", &error)) {
            LOG(INFO) << "restart  source finder done";
        } else {
            LOG(ERROR) << "Could not restart Source Finder (" << error << ")";
            page.data.Message = label +
                                " stored, but the source finder could not be restarted; it uses "
                                "the file from its next search.";
            page.data.MessageIsError = true;
        }
    }
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    if (!page.data.MessageIsError) page.redirect = "update-progress";
    return page;
}

}  // namespace

PageResult updateHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    PageResult page{"settings.html", {}, ""};
    const FormFile* upload = r.form.file("update_file");
    if (refused_unkept(upload, page)) return page;
    if (upload == nullptr || !upload_size(*upload)) return page;
    const std::string name = last_path_element(upload->filename);
    if (const std::string why = refused_package_name(name); !why.empty()) {
        page.data.Message = "The update package cannot be stored under its name: " + why + ".";
        page.data.MessageIsError = true;
        return page;
    }
    hand_over_update(*upload, "/tmp/" + name, page);
    page.data.Net = getNetworkParams();
    page.data.HWVersion = getHardwareVersion();
    return page;
}

PageResult updateConfigHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    return store_ndi_file(r, "update_configfile", "/etc/ndi-config.json",
                          "NDI extra addresses file", true);
}

PageResult updategroupHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    return store_ndi_file(r, "update_groupfile", "/etc/ndi-group.json", "NDI groups file", false);
}

PageResult updateProgressHandler(httplib::Response& /*w*/, const WebRequest& r) {
    logEntry();
    PageResult page{"update-progress.html", {}, ""};
    TemplateArguments& d = page.data;
    d.Net = getNetworkParams();
    d.WSUpdate = ws_servers_for(r.host(), wsUpdatePort, d.Net.Addr, d.Net.AddrFb);
    d.HWVersion = getHardwareVersion();
    if (!updateInProgress()) page.redirect = "dashboard";
    return page;
}

}  // namespace webui
