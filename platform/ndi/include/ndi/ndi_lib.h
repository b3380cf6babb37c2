/*
 * Declares the receiving side of the NDI C interface. A program initialises the library, finds
 * sources, creates a receiver and connects it, then captures frames in a loop and gives each one
 * back through the matching free function. Captured data belongs to the library until it is freed,
 * so whatever is needed longer has to be copied out. Field order, field widths and enum values
 * form the binary interface with the linked library and must not be rearranged.
 */
#pragma once

// Declarations of the NDI library functions and records the programs use,
// written from the public NDI SDK documentation (names, field order, values).
// The same declarations serve the board, where the vendor's libndi.so.4 is
// linked, and the host, where our loopback library of the same soname is.

#include <cstdint>

extern "C" {

// The first character lands in the lowest byte, so 'UYVY' becomes 0x59565955 and reads "UYVY" in
// little-endian memory. Widening to uint32_t before the shift keeps the top character out of a
// signed int's sign bit.
#define NDI_LIB_FOURCC(ch0, ch1, ch2, ch3)                        \
    ((uint32_t)(uint8_t)(ch0) | ((uint32_t)(uint8_t)(ch1) << 8) | \
     ((uint32_t)(uint8_t)(ch2) << 16) | ((uint32_t)(uint8_t)(ch3) << 24))

// Result of a capture call, telling the caller which of the records passed in was filled and so
// which free function applies.
typedef enum NDIlib_frame_type_e {
    NDIlib_frame_type_none = 0,
    NDIlib_frame_type_video = 1,
    NDIlib_frame_type_audio = 2,
    NDIlib_frame_type_metadata = 3,
    NDIlib_frame_type_error = 4,
    NDIlib_frame_type_status_change = 100,
    // The large value makes the enum need 32 bits, so its size matches the library's even where
    // the compiler may pick shorter enums.
    NDIlib_frame_type_max = 0x7fffffff
} NDIlib_frame_type_e;

typedef enum NDIlib_FourCC_video_type_e {
    NDIlib_FourCC_video_type_UYVY = NDI_LIB_FOURCC('U', 'Y', 'V', 'Y'),
    NDIlib_FourCC_type_UYVY = NDIlib_FourCC_video_type_UYVY,
    NDIlib_FourCC_video_type_BGRA = NDI_LIB_FOURCC('B', 'G', 'R', 'A'),
    NDIlib_FourCC_type_BGRA = NDIlib_FourCC_video_type_BGRA,
    // SpeedHQ compressed video, as delivered to receivers that ask for it.
    NDIlib_FourCC_type_SHQ0_highest_bandwidth = NDI_LIB_FOURCC('S', 'H', 'Q', '0'),
    // Only the case of the letters separates the two bandwidths ('S' is 0x53, 's' is 0x73), so
    // codes must be compared exactly.
    NDIlib_FourCC_type_SHQ0_lowest_bandwidth = NDI_LIB_FOURCC('s', 'h', 'q', '0'),
    NDIlib_FourCC_type_SHQ2_highest_bandwidth = NDI_LIB_FOURCC('S', 'H', 'Q', '2'),
    NDIlib_FourCC_type_SHQ2_lowest_bandwidth = NDI_LIB_FOURCC('s', 'h', 'q', '2'),
    NDIlib_FourCC_type_SHQ7_highest_bandwidth = NDI_LIB_FOURCC('S', 'H', 'Q', '7'),
    NDIlib_FourCC_type_SHQ7_lowest_bandwidth = NDI_LIB_FOURCC('s', 'h', 'q', '7'),
    NDIlib_FourCC_video_type_max = 0x7fffffff
} NDIlib_FourCC_video_type_e;

// Zero means interleaved, so a zero-initialised video frame does not describe a progressive
// picture.
typedef enum NDIlib_frame_format_type_e {
    NDIlib_frame_format_type_progressive = 1,
    NDIlib_frame_format_type_interleaved = 0,
    NDIlib_frame_format_type_field_0 = 2,
    NDIlib_frame_format_type_field_1 = 3,
    NDIlib_frame_format_type_max = 0x7fffffff
} NDIlib_frame_format_type_e;

// The values are not in order of bandwidth: audio_only (10) lies above lowest (0), which includes
// video. Compare for equality, not by size.
typedef enum NDIlib_recv_bandwidth_e {
    NDIlib_recv_bandwidth_metadata_only = -10,
    NDIlib_recv_bandwidth_audio_only = 10,
    NDIlib_recv_bandwidth_lowest = 0,
    NDIlib_recv_bandwidth_highest = 100,
    NDIlib_recv_bandwidth_max = 0x7fffffff
} NDIlib_recv_bandwidth_e;

typedef enum NDIlib_recv_color_format_e {
    NDIlib_recv_color_format_BGRX_BGRA = 0,
    NDIlib_recv_color_format_UYVY_BGRA = 1,
    NDIlib_recv_color_format_RGBX_RGBA = 2,
    NDIlib_recv_color_format_UYVY_RGBA = 3,
    NDIlib_recv_color_format_fastest = 100,
    NDIlib_recv_color_format_best = 101,
    NDIlib_recv_color_format_max = 0x7fffffff
} NDIlib_recv_color_format_e;

// Colour format under which frames are handed over still compressed.
static const NDIlib_recv_color_format_e NDIlib_recv_color_format_compressed =
    (NDIlib_recv_color_format_e)300;

// A marker in the timecode field that asks the library to generate the timecode; it is not a time
// to calculate with.
static const int64_t NDIlib_send_timecode_synthesize = INT64_MAX;

typedef struct NDIlib_source_t {
    const char* p_ndi_name;
    // Two names for the same pointer, so setting one sets the other.
    union {
        const char* p_url_address;
        const char* p_ip_address;
    };
} NDIlib_source_t;

typedef struct NDIlib_video_frame_v2_t {
    int xres, yres;
    NDIlib_FourCC_video_type_e FourCC;
    // The rate is a fraction so that 30000/1001 (about 29.97 frames a second) stays exact.
    int frame_rate_N, frame_rate_D;
    float picture_aspect_ratio;
    NDIlib_frame_format_type_e frame_format_type;
    int64_t timecode;
    uint8_t* p_data;
    // FourCC decides which member applies: uncompressed pictures use the stride, compressed ones
    // the size of the data. A tightly packed UYVY line of 1920 pixels has a stride of 3840.
    union {
        int line_stride_in_bytes;
        int data_size_in_bytes;
    };
    const char* p_metadata;
    int64_t timestamp;
} NDIlib_video_frame_v2_t;

typedef struct NDIlib_audio_frame_v2_t {
    int sample_rate;
    int no_channels;
    int no_samples;
    int64_t timecode;
    float* p_data;
    // Channels lie one after another, and the step between them is in bytes, not floats. With 1600
    // tightly packed samples it is 6400, so p_data needs a byte pointer before the step is added.
    int channel_stride_in_bytes;
    const char* p_metadata;
    int64_t timestamp;
} NDIlib_audio_frame_v2_t;

typedef struct NDIlib_audio_frame_interleaved_32f_t {
    int sample_rate;
    int no_channels;
    int no_samples;
    int64_t timecode;
    float* p_data;
} NDIlib_audio_frame_interleaved_32f_t;

typedef struct NDIlib_metadata_frame_t {
    int length;
    int64_t timecode;
    char* p_data;
} NDIlib_metadata_frame_t;

typedef struct NDIlib_recv_create_v3_t {
    NDIlib_source_t source_to_connect_to;
    NDIlib_recv_color_format_e color_format;
    NDIlib_recv_bandwidth_e bandwidth;
    bool allow_video_fields;
    const char* p_ndi_recv_name;
} NDIlib_recv_create_v3_t;

typedef struct NDIlib_find_create_t {
    bool show_local_sources;
    const char* p_groups;
    const char* p_extra_ips;
} NDIlib_find_create_t;

// The structs behind these handles are only named, so callers cannot look inside, yet the compiler
// still tells a receiver from a finder.
typedef struct NDIlib_recv_instance_type* NDIlib_recv_instance_t;
typedef struct NDIlib_find_instance_type* NDIlib_find_instance_t;

bool NDIlib_initialize(void);
void NDIlib_destroy(void);

NDIlib_recv_instance_t NDIlib_recv_create_v4(const NDIlib_recv_create_v3_t* p_create_settings,
                                             const char* p_config_data);
void NDIlib_recv_destroy(NDIlib_recv_instance_t p_instance);
void NDIlib_recv_connect(NDIlib_recv_instance_t p_instance, const NDIlib_source_t* p_src);
// Waits up to the timeout for one frame; a null record pointer leaves out that kind of frame.
NDIlib_frame_type_e NDIlib_recv_capture_v2(NDIlib_recv_instance_t p_instance,
                                           NDIlib_video_frame_v2_t* p_video_data,
                                           NDIlib_audio_frame_v2_t* p_audio_data,
                                           NDIlib_metadata_frame_t* p_metadata,
                                           uint32_t timeout_in_ms);
void NDIlib_recv_free_video_v2(NDIlib_recv_instance_t p_instance,
                               const NDIlib_video_frame_v2_t* p_video_data);
void NDIlib_recv_free_audio_v2(NDIlib_recv_instance_t p_instance,
                               const NDIlib_audio_frame_v2_t* p_audio_data);
void NDIlib_recv_free_metadata(NDIlib_recv_instance_t p_instance,
                               const NDIlib_metadata_frame_t* p_metadata);
int NDIlib_recv_get_no_connections(NDIlib_recv_instance_t p_instance);

// The caller supplies p_dst->p_data with room for samples times channels: 1600 samples in 2
// channels need 3200 floats.
void NDIlib_util_audio_to_interleaved_32f_v2(const NDIlib_audio_frame_v2_t* p_src,
                                             NDIlib_audio_frame_interleaved_32f_t* p_dst);

NDIlib_find_instance_t NDIlib_find_create_v3(const NDIlib_find_create_t* p_create_settings,
                                             const char* p_config_data);
void NDIlib_find_destroy(NDIlib_find_instance_t p_instance);
bool NDIlib_find_wait_for_sources(NDIlib_find_instance_t p_instance, uint32_t timeout_in_ms);
// The finder owns the returned array and its strings, so they must not be used after the next call
// for sources or after the finder is destroyed.
const NDIlib_source_t* NDIlib_find_get_current_sources(NDIlib_find_instance_t p_instance,
                                                       uint32_t* p_no_sources);

}  // extern "C"
