// quillon-web-ui: the password-protected web UI of the decoder.
#include <gflags/gflags.h>
#include <glog/logging.h>
#include <unistd.h>

#include "auth/sessions.h"
#include "platform/root_path.h"
#include "render/video_form.h"
#include "server/server.h"
#include "server/web_state.h"
#include "system/device_info.h"
#include "system/leftovers.h"
#include "system/network_setup.h"

DEFINE_string(data_dir, ".", "Data directory");
DEFINE_string(port, "8080", "Port");
DEFINE_string(iface, "eth0", "Network interface");
DEFINE_bool(quiet, false, "Surpress extra logging");

int main(int argc, char** argv) {
    const bool random_ready = webui::prepare_session_source();
    gflags::ParseCommandLineFlags(&argc, &argv, true);
    // Log files go to the device's /tmp unless -log_dir says otherwise.
    if (FLAGS_log_dir.empty()) FLAGS_log_dir = platform::root_path("/tmp");
    google::InitGoogleLogging(argv[0]);
    if (!random_ready) LOG(FATAL) << "The secure random source is not available";
    webui::networkIface = FLAGS_iface;
    webui::Quiet = FLAGS_quiet;

    LOG(INFO) << "Starting Quillon WebUI";
    LOG(INFO) << "Build date:      " << webui::BuildDate;
    LOG(INFO) << "Build commit:    " << webui::BuildCommit;

    webui::remove_leftovers();
    // Still in the start directory: the DHCP client template is looked up here.
    webui::findDefaultVideo();
    webui::fillDefaultTemplates();
    webui::about();

    if (chdir(FLAGS_data_dir.c_str()) != 0)
        LOG(FATAL) << "Could not change directory to " << FLAGS_data_dir;

    const int status = webui::serve(FLAGS_port);
    google::FlushLogFiles(google::GLOG_INFO);
    return status;
}
