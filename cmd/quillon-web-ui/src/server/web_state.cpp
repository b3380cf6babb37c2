/*
 * Defines the state that requests share. VideoFormState takes its own mutex in each method and
 * hands out copies, so no caller keeps a reference into data another request may change.
 */
#include "server/web_state.h"

namespace webui {

std::string networkIface = "eth0";
bool Quiet = false;
const std::string BuildDate = QUILLON_BUILD_DATE;
const std::string BuildCommit = QUILLON_BUILD_COMMIT;
const std::string wsStatusPort = "6790";
const std::string wsUpdatePort = "6789";
std::atomic<bool> rebootRequested{false};
VideoFormState videoForm;

std::mutex& settings_files_lock() {
    // Built on first use, which the language makes thread-safe. The mutex is not recursive: a
    // holder that locks it again deadlocks.
    static std::mutex lock;
    return lock;
}

std::string VideoFormState::input() const {
    std::lock_guard lock(mtx_);
    return videoInput_;
}

void VideoFormState::set_input(std::string path) {
    std::lock_guard lock(mtx_);
    videoInput_ = std::move(path);
}

std::string VideoFormState::remember_static_once(const std::string& name,
                                                 const std::string& value) {
    std::lock_guard lock(mtx_);
    // try_emplace leaves an existing entry alone: after ("a", "1"), a call with ("a", "2") still
    // returns "1".
    return videoInputSta_.try_emplace(name, value).first->second;
}

void VideoFormState::remember_static(const std::string& name, std::string value) {
    std::lock_guard lock(mtx_);
    videoInputSta_[name] = std::move(value);
}

std::vector<std::string> VideoFormState::static_values() const {
    std::lock_guard lock(mtx_);
    std::vector<std::string> values;
    for (const auto& [name, value] : videoInputSta_) values.push_back(value);
    return values;
}

}  // namespace webui
