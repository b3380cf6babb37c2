#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>
#include <mutex>

#include "visca.h"

namespace {

constexpr auto pace = std::chrono::milliseconds(20);

}  // namespace

void visca::start_exec_visca() {
    if (exec_visca_thread.joinable()) return;
    exec_visca_Running = true;
    // Wait until the thread has written the templates, so that nothing posted
    // after the start is overwritten by them.
    std::promise<void> started;
    std::future<void> ready = started.get_future();
    exec_visca_thread =
        std::thread([this, started = std::move(started)]() mutable { exec_visca(started); });
    ready.wait();
}

void visca::stop_exec_visca() {
    if (!exec_visca_thread.joinable()) return;
    exec_visca_Running = false;
    {
        std::lock_guard lock(m_visca_ndi_event.m_mutex);
        m_visca_ndi_event.m_notified = true;
    }
    m_visca_ndi_event.m_condVar.notify_all();
    exec_visca_thread.join();
}

bool visca::post_command(command_set visca::*which, std::span<const uint8_t> parameters) {
    const command_template* t = find_template(which);
    if (t == nullptr || parameters.size() != static_cast<size_t>(t->length - visca_frame_overhead))
        return false;
    // The set being filled may be switched between reading its index and
    // taking its lock: look again under the lock.
    for (;;) {
        const int set = cap_cmd_index;
        std::lock_guard lock(cam_mutex[set]);
        if (set != cap_cmd_index) continue;
        visca_command& entry = (this->*which)[set];
        std::copy(std::begin(t->frame), std::end(t->frame), entry.cmd);
        std::copy(parameters.begin(), parameters.end(), entry.cmd + 4);
        entry.cmd_length = t->length;
        entry.cmd_fill = true;
        m_visca_ndi_event_cond = true;
        break;
    }
    {
        std::lock_guard lock(m_visca_ndi_event.m_mutex);
        m_visca_ndi_event.m_notified = true;
    }
    m_visca_ndi_event.m_condVar.notify_one();
    return true;
}

void visca::switch_ndi_exebuff() {
    const int set = cap_cmd_index;
    std::lock_guard lock(cam_mutex[set]);
    exe_cmd_index = set;
    cap_cmd_index = 1 - set;
    m_visca_ndi_event_cond = false;
}

void visca::exec_ndi_visca() {
    for (const command_template& t : command_templates) {
        visca_command& entry = (this->*t.member)[exe_cmd_index];
        if (entry.cmd_fill) visca_exec_cmd(entry);
    }
}

// The notification is tested and consumed under the event's lock, so a post
// between the caller's look at the pending flag and this wait is not lost.
void visca::wait_for_event() {
    std::unique_lock lock(m_visca_ndi_event.m_mutex);
    m_visca_ndi_event.m_condVar.wait(
        lock, [this] { return m_visca_ndi_event.m_notified || !exec_visca_Running; });
    m_visca_ndi_event.m_notified = false;
}

void visca::exec_visca(std::promise<void>& started) {
    std::printf("exec_visca\n");
    exe_cmd_index = 1;
    cap_cmd_index = 0;
    init_visca_command();
    started.set_value();
    while (exec_visca_Running) {
        if (vid_fmt_switch) {
            std::this_thread::sleep_for(pace);
        } else if (!m_visca_ndi_event_cond) {
            wait_for_event();
        } else {
            switch_ndi_exebuff();
            exec_ndi_visca();
            std::this_thread::sleep_for(pace);
        }
    }
    init_visca_command();
}
