#include "system/leftovers.h"

#include <glog/logging.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "file_replace/file_replace.h"
#include "platform/root_path.h"

namespace webui {

namespace {

constexpr const char* kWrittenFolders[] = {"/etc", "/etc/network", "/etc/dhcp", "/tmp"};
// Spill files of uploads too large to hold in memory; no other program names
// its files so, and none is in use before this program serves.
constexpr std::string_view kSpillPrefix = "quillon-upload-";

int remove_spill_files() {
    std::error_code ec;
    int removed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(platform::root_path("/tmp"), ec)) {
        std::error_code kind_error;
        if (entry.path().filename().string().starts_with(kSpillPrefix) &&
            entry.symlink_status(kind_error).type() == std::filesystem::file_type::regular &&
            unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

}  // namespace

void remove_leftovers() {
    int removed = remove_spill_files();
    for (const char* folder : kWrittenFolders)
        removed += file_replace::remove_stale_temporaries(platform::root_path(folder));
    if (removed > 0) LOG(INFO) << "Removed " << removed << " files left by an earlier run";
}

}  // namespace webui
