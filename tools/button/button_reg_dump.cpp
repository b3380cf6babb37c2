// button-reg-dump: copies the state of the reset button, a register of the
// programmable logic, into /etc/button_reg_file as one byte, '1' (pressed) or
// '0'. Exit status 1 when every step succeeded, 0 after a failure (one line
// printed).

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>

#include "platform/physmem.h"
#include "platform/root_path.h"

namespace {

constexpr uint32_t kButtonRegisterPhys = 0x41000000;
constexpr std::size_t kButtonWindowSize = 0x100000;
constexpr const char* kButtonRegFile = "/etc/button_reg_file";
constexpr mode_t kButtonRegFileMode = 0644;  // read by whatever acts on the button

constexpr int kDumped = 1;
constexpr int kFailed = 0;

int failed(const char* line) {
    std::printf("%s\n", line);
    return kFailed;
}

}  // namespace

int dump_button_register() {
    const int memory = platform::open_physical_memory();
    if (memory < 0) return failed("ERROR:  open memory is  faild ...");
    void* window = platform::try_map_physical(memory, kButtonRegisterPhys, kButtonWindowSize);
    if (window == nullptr) {
        ::close(memory);
        return failed("ERROR: mmap is failed  ");
    }

    // Every use reads the register anew.
    const uint32_t& button = *static_cast<const uint32_t*>(window);
    std::printf("reset button register is %x  \n", platform::reg_read(button));
    const char state = platform::reg_read(button) == 1 ? '1' : '0';

    // After a failure with the file, the end of the process releases the
    // window and /dev/mem.
    const int file = ::open(platform::root_path(kButtonRegFile).c_str(),
                            O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, kButtonRegFileMode);
    if (file < 0) return failed("ERROR:  open file is  faild ...");
    if (::write(file, &state, 1) != 1) return failed("ERROR:  writing file is  faild ...");
    ::close(file);

    const int unmapped = platform::unmap_physical(window, kButtonWindowSize);
    ::close(memory);
    if (unmapped != 0) return failed("ERROR: munmap is  failed...");
    return kDumped;
}

int main() { return dump_button_register(); }
