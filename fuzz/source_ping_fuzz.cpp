// The source's address as it becomes the argument of the presence check's
// ping: the host before the port is handed over as one argument, never as an
// option, and the check reports what ping answered.
//
// Input: ping's exit status (1 byte), then the address as the finder's list
// gives it (any bytes).

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "NdiReceiver.h"
#include "fuzz_input.h"

namespace {

constexpr const char* kArguments = "/ping.args";
constexpr const char* kStatus = "/ping.status";

// A ping on PATH that keeps its arguments (each ended by a zero byte) and
// exits with the status it is given.
void install_ping() {
    const std::string args = fuzz::root().path(kArguments);
    const std::string status = fuzz::root().path(kStatus);
    fuzz::root().write("/path/ping", "#!/bin/sh\nprintf '%s\\0' \"$@\" > '" + args +
                                         "'\nread status < '" + status + "'\nexit $status\n");
    chmod(fuzz::root().path("/path/ping").c_str(), 0755);
    setenv("PATH", fuzz::root().path("/path").c_str(), 1);
}

// The arguments ping was given, none when it did not run.
std::optional<std::vector<std::string>> ping_arguments() {
    if (!fuzz::root().exists(kArguments)) return std::nullopt;
    const std::string text = fuzz::root().read(kArguments);
    std::vector<std::string> out;
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\0', at);
        out.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = (install_ping(), true);
    (void)installed;
    fuzz::FieldReader in(data, size);
    const int status = in.u8();
    const std::string address(in.rest());
    fuzz::root().write(kStatus, std::to_string(status) + "\n");
    std::filesystem::remove(fuzz::root().path(kArguments));

    NdiReceiver engine;
    const bool present = engine.CheckSourcePresence(address);

    // The host is what stands before the first colon; an address without a
    // port, or whose host is empty or begins with "-", is never pinged.
    const size_t colon = address.find(':');
    const std::string host = colon == std::string::npos ? "" : address.substr(0, colon);
    const auto args = ping_arguments();
    const bool pingable = !host.empty() && host.front() != '-';
    FUZZ_CHECK(args.has_value() == pingable);
    if (args) {
        FUZZ_CHECK(args->size() == 3 && (*args)[0] == "-c1" && (*args)[1] == "-w1");
        // (An argument ends at a zero byte, as the system passes it.)
        FUZZ_CHECK((*args)[2] == host.c_str() && !(*args)[2].starts_with('-'));
    }
    FUZZ_CHECK(present == (pingable && status == 0));
    return 0;
}
