#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "file_replace/file_replace.h"
#include "lumo/src/app/app_state.h"
#include "ndi/ndi_lib.h"
#include "platform/physmem.h"
#include "platform/root_path.h"
#include "supervision.h"

std::atomic<bool> main_exit_loop{false};
std::atomic<bool> glow_thread_running{true};
int vid_format = 0;

// Built at static initialisation in this order, destroyed in the reverse one.
lt8618 m_lt8618(0x41240000, 0x43CC0000, 0x43CA0000, "/dev/i2c-1");
visca m_visca("/dev/ttyPS1");
NdiReceiver m_NdiReceiver(kUhdProfile);
std::thread glow_thread;

namespace {

// Only stores the flags: the loop and the LED thread look at them.
void sigint_handler(int) {
    main_exit_loop = true;
    glow_thread_running = false;
}

void install_signal_handlers() {
    struct sigaction action {};
    action.sa_handler = sigint_handler;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    // A dashboard reader that leaves mid-message must not end the program.
    signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main() {
    // Lines reach a pipe or log as they are printed.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::puts("Start LUMO DECODE Application");
    install_signal_handlers();
    // Status files and captured frames of a run that was killed mid-write.
    file_replace::remove_stale_temporaries(platform::root_path("/etc"));
    NDIlib_initialize();
    std::puts("init ndi");

    const int m_memoryMapperFd = platform::open_physical_memory();
    if (m_memoryMapperFd < 0) {
        std::perror("/dev/mem");
        NDIlib_destroy();
        return 1;
    }
    m_lt8618.init_lt8618_config(m_memoryMapperFd);
    std::puts("map_NdiReceiver_mem");
    m_NdiReceiver.map_NdiReceiver_mem(m_memoryMapperFd);

    int nCaptureMode = -1;
    bool glow_mode = true;
    m_lt8618.get_webUI(glow_mode, nCaptureMode);
    m_NdiReceiver.m_bGlowBasedonVDataReceive = glow_mode;
    m_NdiReceiver.UpdateSplashScreenBuffer(nCaptureMode);
    m_NdiReceiver.sentSplashScreen();
    updateWebUIStatus();
    m_visca.init_visca();
    glow_thread_running = true;
    glow_thread = std::thread(glow);

    supervision loop;
    while (!main_exit_loop) {
        loop.pass();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        updateconnectionStatus();
        write_decode_status_file();
        m_lt8618.get_webUI(glow_mode, nCaptureMode);
        m_NdiReceiver.m_bGlowBasedonVDataReceive = glow_mode;
        if (m_NdiReceiver.m_eSplashScreenMode != nCaptureMode)
            m_NdiReceiver.UpdateSplashScreenBuffer(nCaptureMode);
        take_capture_request();
    }

    glow_thread_running = false;
    if (glow_thread.joinable()) glow_thread.join();
    m_lt8618.deinit_lt8618_config();
    if (loop.decoding()) {
        std::puts("stop_decode");
        m_NdiReceiver.stop_decode();
    }
    m_visca.deinit_visca();
    std::puts("unmap_NdiReceiver_mem");
    m_NdiReceiver.unmap_NdiReceiver_mem();
    close(m_memoryMapperFd);
    std::puts("NDIlib_destroy()");
    NDIlib_destroy();
    std::puts("End LUMO DECODE Application");
    return 0;
}
