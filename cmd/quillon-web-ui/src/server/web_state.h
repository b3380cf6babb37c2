#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace webui {

// Process state shared by every request. The plain texts are set once at
// start-up, before the server runs, and only read afterwards.
extern std::string networkIface;  // -iface
extern bool Quiet;                // -quiet
extern const std::string BuildDate;
extern const std::string BuildCommit;
extern const std::string wsStatusPort;
extern const std::string wsUpdatePort;

// A reboot was requested: every page then leads to the reboot page.
extern std::atomic<bool> rebootRequested;

// The chosen video form path and the remembered static video values, read and
// written by requests and by the template helpers while a page renders.
class VideoFormState {
  public:
    std::string input() const;
    void set_input(std::string path);
    // Stores value when name has none yet; returns the value now stored.
    std::string remember_static_once(const std::string& name, const std::string& value);
    // Stores value for name, replacing what was remembered.
    void remember_static(const std::string& name, std::string value);
    // The remembered static values, in name order.
    std::vector<std::string> static_values() const;

  private:
    mutable std::mutex mtx_;
    std::string videoInput_ = "video-param-grp-unknown";
    std::map<std::string, std::string> videoInputSta_;
};

extern VideoFormState videoForm;

// Serialises the rewrites of the settings, source, marker and argument files
// and the uploads across requests: held from reading a file to writing it back,
// so two requests never lose each other's change. Never held while a request
// body is read from the network.
std::mutex& settings_files_lock();

}  // namespace webui
