#pragma once

#include <alsa/asoundlib.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>

#include "codec_info.h"
#include "ndi/ndi_lib.h"

// Behaviour switches that tell the dual-output program's engine from the 4K one.
struct engine_profile {
    bool uhd_formats;               // 3840x2160 codes 49-53 are produced
    uint32_t splash_frame_rate_d;   // frame_rate_D of the built-in splash (N is 30000)
    bool audio_with_video;          // audio runs with the video thread, not by setting
    bool ndi_settings_by_position;  // NDI receive settings read by position
    bool verbose_video_log;         // extra video-thread and settings log lines
};

inline constexpr engine_profile kDualOutputProfile{false, 1000, false, false, false};
inline constexpr engine_profile kUhdProfile{true, 1001, true, true, true};

enum splash_screen_mode : int32_t {
    cap_mode_unknown = -1,
    black_screen = 0,
    quillon_screen = 1,
    captured_frame = 2,
};

struct capture_frame_format {
    int32_t width;
    int32_t height;
    int32_t FourCC;  // sampling code: 0 SHQ0, 2 SHQ2, 3 SHQ7
    int32_t frameRateN;
    int32_t frameRateD;
    int32_t lineStrides;
};

// The engine of one HDMI output: NDI receivers for the main and the failover
// source, the threads that serve them, the decoder's mapped memory, splash and
// capture state and the status texts the applications publish.
class NdiReceiver {
  public:
    static constexpr int number_of_codec_frame_buff = 4;
    static constexpr uint32_t codec_frame_buff_size = 4194304;
    static constexpr uint32_t codec_frame_info_size = 65536;
    static constexpr size_t splash_buffer_size = 1920 * 1080 * 4;

    NdiReceiver();
    explicit NdiReceiver(const engine_profile& profile);
    ~NdiReceiver();
    NdiReceiver(const NdiReceiver&) = delete;
    NdiReceiver& operator=(const NdiReceiver&) = delete;

    // Lifecycle.
    void start_decode();
    void stop_decode();
    void create_decode_threads();
    void distroy_decode_threads();

    // Decoder memory and frame push.
    void map_NdiReceiver_mem(int fd, uint32_t info_base, uint32_t buffers_base);
    void map_NdiReceiver_mem(int map_fd);
    void unmap_NdiReceiver_mem();
    void update_frame_meta(NDIlib_video_frame_v2_t video_frame_in);
    bool update_frame_info_prog(NDIlib_video_frame_v2_t video_frame_in);
    bool update_frame_info_f0(NDIlib_video_frame_v2_t video_frame_in);
    bool update_frame_info_f1(NDIlib_video_frame_v2_t video_frame_in);
    void neoncopy(uint8_t* output, uint8_t* input, int n);

    // Video thread and format codes.
    void runVideo();
    void set_decode_video_format(NDIlib_video_frame_v2_t frame);

    // Source management and failover.
    void decode_source_management();
    bool get_source_data(const std::string& sFileName, std::string& sData);
    bool GetSourceURLAddress(const std::string& sNDIName, std::string& sURLAddress);
    bool CheckSourcePresence(const std::string& sURLAddress);
    bool create_main_ndi_recv();
    bool create_sec_ndi_recv();
    bool reconnect_main_ndi_recv();
    bool reconnect_sec_ndi_recv();
    void disconnect_main_recv();
    void disconnect_sec_recv();
    void disconnect_all_recv();

    // Local address helpers.
    void SetIpSubNet();
    std::string getIPAddress();
    bool IsIpInSameSubnet(const std::string& sSourceIP);

    // NDI receive configuration and per-decoder settings.
    void UpdateWebUISettings();
    bool get_ndi_rx_settings(const std::string& sFileName, std::string& sSettings);

    // Splash screens and frame capture.
    size_t loadSplashScreenFile(const char* filename);
    bool sentSplashScreen();
    bool UpdateSplashScreenBuffer(int& nMode);
    void saveSplashScreen(const void* buf, size_t bufSize);
    bool saveCaptureFormat();
    bool readCaptureFormat();
    bool initSplashScreen();
    void deinitializeSplashScreen();

    // On-screen text.
    void write_menu_strimg(const char* ip, const char* HstNme, const char* Frmw);

    // Audio playback.
    bool runAudio();
    int initialiseAudioDevice(const char* deviceName);
    int initialiseAudioDevice();  // the device in DeviceName
    int deinitialiseAudioDevice();
    void convertAudioToInterleavedFloatData(const float* inputFloat, uint8_t* outputByte,
                                            int16_t num_data);

    // Byte queue between the captured audio and the device. The counters run
    // freely and wrap at 2^32; the byte for counter c lies at c & (size - 1),
    // so size is a power of two. It never blocks and never overwrites.
    struct ring_buffer {
        uint8_t* buffer;
        uint32_t size;
        uint32_t in;   // bytes ever put
        uint32_t out;  // bytes ever taken
        std::mutex* f_lock;
    };
    // Null when size is not a power of two or the record cannot be had.
    static std::unique_ptr<ring_buffer> ring_buffer_init(uint8_t* buffer, uint32_t size,
                                                         std::mutex* f_lock);
    // put and get answer the bytes moved, len the fill level; the locked forms
    // hold f_lock around the unlocked __ ones.
    static uint32_t __ring_buffer_len(const ring_buffer* ring_buf);
    static uint32_t __ring_buffer_put(ring_buffer* ring_buf, const uint8_t* buffer, uint32_t size);
    static uint32_t __ring_buffer_get(ring_buffer* ring_buf, uint8_t* buffer, uint32_t size);
    static uint32_t ring_buffer_len(const ring_buffer* ring_buf);
    static uint32_t ring_buffer_put(ring_buffer* ring_buf, const uint8_t* buffer, uint32_t size);
    static uint32_t ring_buffer_get(ring_buffer* ring_buf, uint8_t* buffer, uint32_t size);

    // Shared state. The threads that meet here: the application's main thread
    // (and the 4K program's LED thread), the source-management thread
    // (decode_source_management), the video thread (runVideo) and the audio
    // thread (runAudio). Members are grouped by the thread that writes them;
    // each group says who reads them and what makes that safe.
    //
    // Lock order: m_mtxFramePush before m_mtxStatus; m_mtxAudioControl is
    // never held together with either.
    std::mutex m_mtxStatus;        // the status texts and the current source texts
    std::mutex m_mtxAudioControl;  // each whole audio start and audio stop
    std::mutex m_mtxFramePush;     // every frame and splash push, the splash store

    // Written by the constructor, or by the main thread before it maps the
    // decoder and calls start_decode; read-only after, by every thread. No
    // lock: starting a thread publishes them to it.
    engine_profile m_stProfile;
    uint32_t codec_frame_buffs_ba = 0x3C000000;
    uint32_t codec_frame_info_ba = 0x43CB0000;
    uint32_t codec_frame_buff_addr[number_of_codec_frame_buff] = {0x0, 0x400000, 0x800000,
                                                                  0xC00000};
    uint32_t frame_buff_inter_offset = 0x200000;
    std::string m_sMainSrcNameFileName = "/etc/quillon-source1-name";
    std::string m_sMainSrcIpFileName = "/etc/quillon-source1-ip";
    std::string m_sSecSrcNameFileName = "/etc/quillon-source1-name-decfailover";
    std::string m_sSecSrcIpFileName = "/etc/quillon-source1-ip-decfailover";
    const char* m_pWebUISettingsFileName = nullptr;
    const char* m_pCaptureFrameFileName = nullptr;
    const char* m_pCaptureInfoFileName = nullptr;
    // Dual-output: chosen by map_NdiReceiver_mem, before the first audio start.
    const char* DeviceName = nullptr;
    std::string m_sIPAddress;  // the constructor's SetIpSubNet fills both
    bool m_bSubNetAvailable = false;
    // The second between two source-management passes. Tests that count
    // passes replace it, to hold the thread between two of them; set it
    // before start_decode.
    std::function<void()> source_pass_pause = [] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };

    // The mapped decoder memory: written by the main thread in
    // map_NdiReceiver_mem and unmap_NdiReceiver_mem, while no video thread
    // runs (before start_decode, after stop_decode); read by the pushes and
    // the video thread under m_mtxFramePush.
    codec_info_str* codec_frame_info = nullptr;
    uint8_t* codec_frame_buff[number_of_codec_frame_buff] = {};

    // Written by the main thread, read by the engine's threads: atomic.
    // decode_video_format_last acknowledges a code once the output is set up
    // for it; m_bCaptureEnabled is set here and cleared by the video thread
    // when it takes the frame; m_bGlowBasedonVDataReceive is read by the 4K
    // LED thread. The source-management thread's handle is touched by
    // start_decode, stop_decode and the destructor only, all on this thread.
    std::atomic<uint32_t> decode_video_format_last{0};
    std::atomic<bool> m_bCaptureEnabled{false};
    std::atomic<bool> m_bGlowBasedonVDataReceive{true};
    std::atomic<bool> decode_source_management_running{false};
    std::thread decode_source_management_thread;

    // Dual-output per-decoder settings: written by UpdateWebUISettings, read
    // by the poll step and the LEDs, all on the main thread. No lock.
    bool m_bNDIAudioEnable = false;
    int32_t m_nScreenSaverMode = 1;
    int32_t m_nTallyMode = 2;
    int32_t m_nColorSpace = 0;

    // Written by the video thread, read by the main thread (and the 4K LED
    // thread): atomic. decode_video_format and m_rate are also written by a
    // splash push on the main thread, under m_mtxFramePush, and
    // decode_video_format by the dual-output main thread before decoding.
    std::atomic<uint32_t> decode_video_format{0};
    std::atomic<bool> m_rate{true};
    std::atomic<bool> m_bSrcConnected{false};
    std::atomic<bool> m_bTallyPreview{false};
    std::atomic<bool> m_bTallyProgram{false};
    // The frame the video thread captures into: video thread only.
    NDIlib_video_frame_v2_t video_frame{};

    // The source in use: written by the video thread at failover and by the
    // source-management thread while no video thread runs (it has just been
    // joined or is about to start); read by the video and audio threads and
    // the main thread's status file: atomic.
    std::atomic<NDIlib_recv_instance_t> m_pRunningNDI_recv{nullptr};
    std::atomic<bool> m_bRunningSecSource{false};

    // Written by the source-management thread; the video thread reads the
    // failover receiver, the presence and ping flags, and clears the
    // one-second tick sec_time in the push that updates Avbr: atomic. The
    // video thread's handle is also taken over by the destructor, once the
    // source-management thread has ended.
    std::atomic<NDIlib_recv_instance_t> m_pMainNDI_recv{nullptr};
    std::atomic<NDIlib_recv_instance_t> m_pSecNDI_recv{nullptr};
    std::atomic<bool> m_bSecSourcePresent{false};
    std::atomic<bool> m_bMainSrcPingSupported{false};
    std::atomic<bool> m_bSecSrcPingSupported{false};
    std::atomic<bool> sec_time{false};
    std::atomic<bool> run_decode{false};
    std::thread runVideo_thread;
    // The source-management thread's own: read and written by it only.
    std::string m_sLastReqMainSourceName;
    std::string m_sLastReqMainSourceIp;
    std::string m_sLastReqSecSourceName;
    std::string m_sLastReqSecSourceIp;
    std::string m_sQLNdiRxSettings;

    // Status texts: written by the video thread (format, connection and
    // bit-rate texts, also by a splash push on the main thread) and by the
    // source-management thread (connection and current source texts); read
    // by the main thread's status publishers. Guarded by m_mtxStatus: writers
    // rewrite a text under it, readers copy it out under it. The
    // source-management thread, the source texts' only writer, reads them
    // without it.
    std::ostringstream Contstat;
    std::ostringstream Vidres;
    std::ostringstream Vidfr;
    std::ostringstream Vidsra;
    std::ostringstream Audch;
    std::ostringstream Audsr;
    std::ostringstream Avbr;
    // What the format texts were last built from; they are rebuilt only when it changes.
    std::optional<std::tuple<int, int64_t, int, int, int, int>> m_shownFormat;
    std::string m_sMainSrcName;
    std::string m_sMainSrcIp;
    std::string m_sSecSrcName;
    std::string m_sSecSrcIp;

    // Push and splash state: written by the video thread (frame pushes, the
    // capture, a splash push at loss) and by the main thread (splash loads
    // and pushes); read by both. Guarded by m_mtxFramePush.
    uint8_t m_nxtBuffer = 0;
    uint8_t m_nxtBuffer_f1 = 0;
    uint8_t m_lstBuffer = 0;
    uint16_t internal_timecode = 0;
    bool field_recv_check = false;
    // 64 bits: a frame's whole declared size is added, whatever the source claims.
    int64_t total_data_recv = 0;
    int32_t bw_recv = 0;
    uint8_t* m_pSplashScreen = nullptr;
    int32_t m_nSplashScreenBufferSize = 0;
    capture_frame_format m_stCaptureFormat{1920, 1080, 2, 30000, 1001, 0};
    // Written by the main thread's splash loads under m_mtxFramePush, and
    // atomic as well: the main thread's loop reads it without the lock.
    std::atomic<splash_screen_mode> m_eSplashScreenMode{cap_mode_unknown};

    // Audio: the audio start and stop write the run flag and the handle under
    // m_mtxAudioControl (the source-management thread, the destructor and, in
    // the dual-output profile, the main thread's settings pass); the audio
    // thread and the settings pass read the flag, which is atomic. The frames,
    // buffers and device below belong to the audio thread while it runs; the
    // start and stop set them up and release them, under m_mtxAudioControl,
    // while it does not.
    std::atomic<bool> audio_running{false};
    std::thread runAudio_thread;
    NDIlib_audio_frame_v2_t audio_frame{};
    NDIlib_audio_frame_interleaved_32f_t audio_frame_32bppf_interleaved{};
    snd_pcm_t* pAudioPlayerHandle = nullptr;
    uint8_t* pInputData = nullptr;
    uint8_t* ptemp = nullptr;
    static constexpr snd_pcm_format_t PcmFormat = SND_PCM_FORMAT_S24_3LE;
    static constexpr uint32_t AudioSampleRate = 48000;
    static constexpr int32_t NumChannelsPerAudioDevice = 2;

  private:
    // Decoder memory and frame push (the pushes' callers hold m_mtxFramePush).
    bool decoder_mapped() const;
    void map_decoder_memory(int fd, uint32_t info_base, uint32_t buffers_base);
    // Fetches the host name and firmware version and draws them with the address.
    void draw_on_screen_text();
    void claim_write_buffer();
    void store_field(const NDIlib_video_frame_v2_t& frame, const uint32_t (&slice_starts)[4],
                     uint32_t end, uint32_t offset, uint32_t (&slice_addresses)[4]);
    void announce_and_rotate(uint8_t buffer, bool complete);
    void update_bit_rate();

    // Splash screens and frame capture.
    void read_splash_file(const char* path);
    void load_splash(splash_screen_mode mode);
    NDIlib_video_frame_v2_t splash_frame_description() const;
    std::optional<capture_frame_format> read_capture_info() const;

    // Video thread.
    void take_video_frame(NDIlib_recv_instance_t receiver);
    void take_metadata(NDIlib_recv_instance_t receiver, NDIlib_metadata_frame_t& metadata);
    void check_for_loss(bool& splash_shown);
    bool running_source_gone(bool secondary);

    // Source management helpers.
    void source_pass(int& nSwitchBackToMainSourceCount);
    const char* source_url(const std::string& address);
    bool create_recv(std::atomic<NDIlib_recv_instance_t>& recv, const std::string& name,
                     const std::string& address, const char* status);
    bool reconnect_recv(NDIlib_recv_instance_t recv, const std::string& name,
                        const std::string& address, const char* status);
    void disconnect_recv(std::atomic<NDIlib_recv_instance_t>& recv, const char* status);
    void set_source_text(std::string& member, const std::string& value);
    void set_connection_status(const char* text);
    void rebuild_rx_settings();
    bool get_ndi_rx_settings_by_position(const std::string& sFileName, std::string& sSettings);
    void restart_decoding_on_main();
    // Name files already reported as holding no usable name (source-management
    // thread only), so the report is made once, not at every pass.
    std::set<std::string> m_sUnusableNameFiles;

    // Audio start and stop, each whole under m_mtxAudioControl.
    void start_audio();
    void stop_audio();
    // Audio thread steps.
    void queue_audio_frame(ring_buffer& ring, NDIlib_recv_instance_t recv);
    void reserve_audio_buffers(size_t samples);
    void write_due_periods(ring_buffer& ring, uint32_t fill, const uint8_t* silence,
                           int& alsa_launch_safe_flag);
    void limit_latency();
    size_t m_nInterleavedCapacity = 0;  // floats audio_frame_32bppf_interleaved.p_data holds
    size_t m_nInputDataCapacity = 0;    // bytes pInputData holds
};
