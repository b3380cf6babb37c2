#pragma once

#include <netinet/in.h>
#include <termios.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <future>
#include <mutex>
#include <span>
#include <thread>

// Bytes of one VISCA frame buffer; the longest frame this module sends or accepts.
inline constexpr int visca_frame_size = 16;
// Bytes of a frame besides its parameters: address, kind, category, number, end mark.
inline constexpr int visca_frame_overhead = 5;
// The byte that ends every frame, either way.
inline constexpr uint8_t visca_frame_end = 0xFF;

// One camera command and the state of its exchange.
struct visca_command {
    uint8_t cmd[visca_frame_size];
    int cmd_length;
    bool cmd_fill;  // set by whoever fills it to have the execution thread send it
    bool ack;
    bool comp;
    sockaddr_in cliaddr;  // requester's address and request number, kept for the requester
    uint32_t sequence_number;
};

// One camera inquiry and the reply it received.
struct visca_inq_command {
    uint8_t cmd[visca_frame_size];
    int cmd_length;
    bool cmd_fill;
    uint8_t inq[visca_frame_size];  // the reply as received
    int inq_length;
    bool inq_fill;  // inq holds a valid reply of inq_length bytes
    sockaddr_in cliaddr;
    uint32_t sequence_number;
};

// Wake-up of the execution thread.
struct visca_ndi_event {
    std::mutex m_mutex;
    std::condition_variable m_condVar;
    bool m_notified = false;  // guarded by m_mutex
};

// A camera module on a serial port, spoken to in VISCA: port set-up, a
// loop-back check, command and inquiry exchanges, and an execution thread that
// sends the commands filled into two alternating buffer sets.
class visca {
  public:
    static constexpr int number_of_cmd = 2;  // buffer sets
    using command_set = visca_command[number_of_cmd];

    explicit visca(const char* serial);
    ~visca();
    visca(const visca&) = delete;
    visca& operator=(const visca&) = delete;

    // Port set-up and the loop-back check.
    bool init_visca();
    void deinit_visca();
    bool echo_chk();

    // Frames. The builders refuse a parameter count their frame cannot hold
    // (more than 11): they leave an empty frame that no exchange sends.
    bool create_command(visca_command& cmd, int cmd_bytes, int cmd_type, int cmd_id,
                        uint64_t prefil);
    bool create_inqcommand(visca_inq_command& cmd, int cmd_bytes, int cmd_type, int cmd_id,
                           uint64_t prefil);
    void init_visca_command();

    // Exchanges with the camera, one at a time on the port.
    void visca_exec_cmd(visca_command& cmd);
    void visca_exec_inq_cmd(visca_inq_command& cmd);
    bool visca_wait_for_ack();
    bool visca_wait_for_cmp();
    bool visca_wait_for_res(visca_inq_command& cmd);
    void visca_cls_rx();

    // Camera settings.
    bool vid_format_change(int vid_fmt);  // true when the camera acknowledged and completed it
    int vid_format_get();
    void close_osd();

    // Execution thread. post_command fills the entry of the set being filled
    // from the command's template with the given parameter bytes (as many as
    // the template holds, else it refuses) and wakes the thread.
    void start_exec_visca();
    void stop_exec_visca();
    bool post_command(command_set visca::*which, std::span<const uint8_t> parameters);

    std::atomic<bool> vid_fmt_switch{false};  // while set, the execution thread sends nothing

    // The camera commands the execution thread sends, one entry per buffer set.
    command_set cam_pt_dir_move_command{};
    command_set cam_pt_stop_command{};
    command_set cam_zoom_direct{};
    command_set cam_zoom_speed{};
    command_set cam_zoom_stop{};
    command_set cam_preset_call_rst_recall{};
    command_set cam_focus_mode{};
    command_set cam_focus_near_far_speed{};
    command_set cam_focus_stop{};
    command_set cam_wb_mode{};
    command_set cam_wb_rg_dir{};
    command_set cam_wb_bg_dir{};
    command_set cam_exposure_mode{};
    command_set cam_exposure_iris_dir{};
    command_set cam_exposure_shut_dir{};

  private:
    struct command_template {
        command_set visca::*member;
        uint8_t frame[visca_frame_size];
        int length;
    };
    // The fifteen command arrays in member order, with their templates.
    static const command_template command_templates[15];
    static const command_template* find_template(command_set visca::*member);

    bool port_open() const { return cam_fd != -1; }
    int waiting_bytes() const;
    bool send_frame(const uint8_t* frame, int length);
    bool read_three(int polls, uint8_t (&got)[3], int& waiting);
    bool wait_for_frame(const uint8_t (&expected)[3], int polls, bool alone);

    void switch_ndi_exebuff();
    void exec_ndi_visca();
    void exec_visca(std::promise<void>& started);
    void wait_for_event();

    const char* camSerial;
    speed_t camBr = B9600;  // the camera's own default; the port runs at 115200
    int cam_fd = -1;
    uint8_t camAddress = 1;
    std::atomic<int> cap_cmd_index{0};
    int exe_cmd_index = 1;
    std::mutex cam_mutex[number_of_cmd];
    visca_command cam_vid_fmt{};
    visca_inq_command cam_vid_fmt_inq{};
    visca_ndi_event m_visca_ndi_event;
    std::atomic<bool> m_visca_ndi_event_cond{false};  // commands wait in the set being filled
    std::mutex visca_uart_mutex;
    termios camOptions{};
    std::thread exec_visca_thread;
    std::atomic<bool> exec_visca_Running{true};
};
