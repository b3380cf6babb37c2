#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "visca.h"

namespace {

constexpr uint8_t acknowledgement[3] = {0x90, 0x41, 0xFF};
constexpr uint8_t completion[3] = {0x90, 0x51, 0xFF};
constexpr uint8_t reply_head = 0x90;
constexpr uint8_t inquiry_reply = 0x50;

constexpr int ack_polls = 100;
constexpr int completion_polls = 200;
constexpr int reply_steps = 200;
constexpr auto poll_interval = std::chrono::milliseconds(1);

}  // namespace

// Bytes received and not yet read, or -1 when the port is closed or cannot say.
int visca::waiting_bytes() const {
    if (!port_open()) return -1;
    int waiting = 0;
    if (ioctl(cam_fd, FIONREAD, &waiting) != 0) return -1;
    return waiting;
}

bool visca::send_frame(const uint8_t* frame, int length) {
    return write(cam_fd, frame, static_cast<size_t>(length)) == length;
}

void visca::visca_cls_rx() {
    int left = waiting_bytes();
    uint8_t discard[64];
    while (left > 0) {
        const ssize_t got = read(cam_fd, discard, std::min<size_t>(sizeof discard, left));
        if (got <= 0) return;
        left -= static_cast<int>(got);
    }
}

// Polls until three bytes wait and reads them; `waiting` tells how many waited.
bool visca::read_three(int polls, uint8_t (&got)[3], int& waiting) {
    for (int i = 0; i < polls; ++i) {
        waiting = waiting_bytes();
        if (waiting < 0) return false;
        if (waiting >= 3) return read(cam_fd, got, sizeof got) == sizeof got;
        std::this_thread::sleep_for(poll_interval);
    }
    return false;
}

// True when the next three bytes are `expected` (and, when `alone`, nothing
// else waited with them); otherwise the input is drained.
bool visca::wait_for_frame(const uint8_t (&expected)[3], int polls, bool alone) {
    uint8_t got[3];
    int waiting = 0;
    if (read_three(polls, got, waiting) && std::equal(got, got + 3, expected) &&
        (!alone || waiting == 3))
        return true;
    visca_cls_rx();
    return false;
}

bool visca::visca_wait_for_ack() { return wait_for_frame(acknowledgement, ack_polls, false); }

bool visca::visca_wait_for_cmp() { return wait_for_frame(completion, completion_polls, true); }

bool visca::echo_chk() {
    if (!port_open()) return false;
    visca_cls_rx();
    // The probe has the shape of an acknowledgement, so a plug joining transmit
    // to receive answers it as the camera acknowledges.
    send_frame(acknowledgement, sizeof acknowledgement);
    return visca_wait_for_ack();
}

bool visca::visca_wait_for_res(visca_inq_command& cmd) {
    const auto refuse = [&] {
        cmd.inq_length = 0;
        cmd.inq_fill = false;
        visca_cls_rx();
        return false;
    };
    int position = 0;
    for (int step = 0; step < reply_steps; ++step) {
        const int waiting = waiting_bytes();
        if (waiting < 0) return refuse();
        if (waiting == 0) {
            std::this_thread::sleep_for(poll_interval);
            continue;
        }
        uint8_t byte = 0;
        if (read(cam_fd, &byte, 1) != 1) return refuse();
        // A reply that does not fit the buffer is refused, never stored past it.
        if (position == visca_frame_size) return refuse();
        cmd.inq[position] = byte;
        if (position == 0 && byte != reply_head) return refuse();
        if (byte == visca_frame_end) {
            if (cmd.inq[1] != inquiry_reply || waiting != 1) return refuse();
            cmd.inq_length = position + 1;
            cmd.inq_fill = true;
            return true;
        }
        ++position;
    }
    return refuse();
}
