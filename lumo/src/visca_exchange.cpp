#include "visca.h"

namespace {

constexpr int attempts = 2;  // the first write and one resend

bool sendable(int length) { return length > 0 && length <= visca_frame_size; }

}  // namespace

void visca::visca_exec_cmd(visca_command& cmd) {
    std::lock_guard lock(visca_uart_mutex);
    cmd.cmd_fill = false;
    cmd.ack = false;
    cmd.comp = false;
    if (!port_open() || !sendable(cmd.cmd_length)) return;
    // Only a missing acknowledgement is worth a resend: once acknowledged, the
    // camera runs the command, and sending it again would run it twice.
    for (int attempt = 0; attempt < attempts; ++attempt) {
        visca_cls_rx();
        send_frame(cmd.cmd, cmd.cmd_length);
        if (visca_wait_for_ack()) {
            cmd.ack = true;
            cmd.comp = visca_wait_for_cmp();
            return;
        }
    }
}

void visca::visca_exec_inq_cmd(visca_inq_command& cmd) {
    std::lock_guard lock(visca_uart_mutex);
    cmd.cmd_fill = false;
    cmd.inq_fill = false;
    if (!port_open() || !sendable(cmd.cmd_length)) return;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        visca_cls_rx();
        if (!send_frame(cmd.cmd, cmd.cmd_length)) return;
        if (visca_wait_for_res(cmd)) return;
    }
}
