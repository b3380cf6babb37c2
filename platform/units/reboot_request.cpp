// Host stand-in for the reboot request unit: records the request in
// /var/reboot/requests (one line per request, the time in seconds) instead of
// rebooting the machine.
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <filesystem>

#include "platform/root_path.h"

int main() {
    std::error_code ignored;
    std::filesystem::create_directories(platform::root_path("/var/reboot"), ignored);
    FILE* log = std::fopen(platform::root_path("/var/reboot/requests").c_str(), "ae");
    if (log == nullptr) {
        std::perror("quillon-reboot-request: /var/reboot/requests");
        return 1;
    }
    std::fprintf(log, "%ld reboot requested\n", static_cast<long>(std::time(nullptr)));
    return std::fclose(log) == 0 ? 0 : 1;
}
