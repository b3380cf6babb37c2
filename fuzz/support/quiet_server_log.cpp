// Set-up for the web UI's targets: the server's routine log lines would only
// slow the run down.

#include <glog/logging.h>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    FLAGS_minloglevel = google::GLOG_ERROR;
    return 0;
}
