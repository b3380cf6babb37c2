// Host stand-in for the board's playback cards: an ALSA I/O plugin that keeps
// every byte played, logs every call a program makes and can be told to fail.
//
// For card C (the "card" field of its definition) it appends the bytes played
// to <root>/var/alsa/C.raw and one line per call to <root>/var/alsa/C.log, and
// reads the faults to play from <root>/var/alsa/C.faults when it is opened.
// The card consumes what is written at once, so it never blocks and never
// underruns by itself; underruns and delays come only from the faults file.
// With QUILLON_PLAY_CARD_MAX_BYTES set, a long run keeps only the latest: a
// file that would grow past that many bytes becomes C.raw.1 (C.log.1), taking
// the place of the one before, and a new one begins.

#include <alsa/asoundlib.h>
#include <alsa/pcm_external.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/root_path.h"

namespace {

// What the faults file asks of the card, one directive per line:
//   absent              the card cannot be opened
//   underrun N          the Nth write since opening underruns
//   delay F [after W]   once W writes have been made (0 if not given), report
//                       F frames of delay until the program resets the card
//   refuse STEP         refuse a set-up step: access, format, channels, rate, hw_params
struct card_faults {
    bool absent = false;
    std::set<unsigned long> underrun_writes;
    snd_pcm_sframes_t delay = 0;
    unsigned long delay_after_writes = 0;
    std::set<std::string> refused;
};

card_faults read_faults(const std::string& path) {
    card_faults faults;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string directive;
        words >> directive;
        if (directive == "absent") {
            faults.absent = true;
        } else if (directive == "underrun") {
            unsigned long n = 0;
            if (words >> n) faults.underrun_writes.insert(n);
        } else if (directive == "delay") {
            std::string after;
            words >> faults.delay >> after >> faults.delay_after_writes;
        } else if (directive == "refuse") {
            std::string step;
            if (words >> step) faults.refused.insert(step);
        }
    }
    return faults;
}

// QUILLON_PLAY_CARD_MAX_BYTES, or 0 (unset or not a number) for no bound.
off_t max_file_bytes() {
    const char* text = std::getenv("QUILLON_PLAY_CARD_MAX_BYTES");
    if (text == nullptr) return 0;
    char* end = nullptr;
    errno = 0;
    const long long bytes = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && bytes > 0 ? static_cast<off_t>(bytes) : 0;
}

// A file the card appends to. Past max_bytes (when not 0) it moves to
// "<path>.1" and a new one begins; each write lands whole in one file, so the
// raw bytes are cut between frames and the log between lines.
struct kept_file {
    std::string path;
    off_t max_bytes = 0;
    int fd = -1;
    off_t size = 0;

    bool open_for_append() {
        fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        struct stat st {};
        size = fd >= 0 && fstat(fd, &st) == 0 ? st.st_size : 0;
        return fd >= 0;
    }

    int append(const char* data, size_t bytes) {
        if (max_bytes != 0 && size != 0 && size + static_cast<off_t>(bytes) > max_bytes) {
            if (rename(path.c_str(), (path + ".1").c_str()) != 0) return -errno;
            close(fd);
            if (!open_for_append()) return -errno;
        }
        size_t done = 0;
        while (done < bytes) {
            const ssize_t n = write(fd, data + done, bytes - done);
            if (n < 0) return -errno;
            done += static_cast<size_t>(n);
            size += n;
        }
        return 0;
    }

    void close_file() const {
        if (fd >= 0) close(fd);
    }
};

struct play_card {
    snd_pcm_ioplug_t io{};
    card_faults faults;
    kept_file raw;
    kept_file log_file;
    unsigned long writes = 0;
    // The application pointer after our last transfer: the library resets the
    // pointers without telling the plugin, so a pointer that went back is a
    // reset (one made before anything was written goes unseen).
    snd_pcm_uframes_t appl_seen = 0;
    bool delay_pending = false;  // the faults file's delay has yet to begin
    snd_pcm_sframes_t reported_delay = 0;

    void log(const std::string& line) {
        const std::string text = line + "\n";
        log_file.append(text.data(), text.size());
    }

    void notice_reset() {
        if (io.appl_ptr >= appl_seen) return;
        log("reset");
        appl_seen = io.appl_ptr;
        reported_delay = 0;
    }
};

play_card* card_of(snd_pcm_ioplug_t* io) { return static_cast<play_card*>(io->private_data); }

int card_start(snd_pcm_ioplug_t*) { return 0; }
int card_stop(snd_pcm_ioplug_t*) { return 0; }

snd_pcm_sframes_t card_pointer(snd_pcm_ioplug_t* io) {
    play_card* card = card_of(io);
    card->notice_reset();
    return static_cast<snd_pcm_sframes_t>(io->appl_ptr);  // everything written is played
}

snd_pcm_sframes_t card_transfer(snd_pcm_ioplug_t* io, const snd_pcm_channel_area_t* areas,
                                snd_pcm_uframes_t offset, snd_pcm_uframes_t size) {
    play_card* card = card_of(io);
    card->notice_reset();
    card->writes++;
    if (card->faults.underrun_writes.count(card->writes) != 0) {
        card->log("write " + std::to_string(size) + " underrun");
        snd_pcm_ioplug_set_state(io, SND_PCM_STATE_XRUN);
        return -EPIPE;
    }
    const size_t frame_bytes = snd_pcm_format_physical_width(io->format) / 8 * io->channels;
    const auto* first =
        static_cast<const char*>(areas[0].addr) + areas[0].first / 8 + offset * areas[0].step / 8;
    const int err = card->raw.append(first, size * frame_bytes);
    if (err < 0) return err;
    card->log("write " + std::to_string(size));
    card->appl_seen = io->appl_ptr + size;
    return static_cast<snd_pcm_sframes_t>(size);
}

int card_hw_params(snd_pcm_ioplug_t* io, snd_pcm_hw_params_t*) {
    play_card* card = card_of(io);
    if (card->faults.refused.count("hw_params") != 0) return -EIO;
    card->log("hw_params " + std::string(snd_pcm_format_name(io->format)) + " " +
              std::to_string(io->channels) + " " + std::to_string(io->rate) + " " +
              std::to_string(io->period_size));
    return 0;
}

int card_prepare(snd_pcm_ioplug_t* io) {
    play_card* card = card_of(io);
    card->log("prepare");
    card->appl_seen = 0;  // prepare resets the pointers itself
    return 0;
}

int card_delay(snd_pcm_ioplug_t* io, snd_pcm_sframes_t* delayp) {
    play_card* card = card_of(io);
    card->notice_reset();
    if (card->delay_pending && card->writes >= card->faults.delay_after_writes) {
        card->delay_pending = false;
        card->reported_delay = card->faults.delay;
    }
    *delayp = card->reported_delay;
    card->log("delay " + std::to_string(*delayp));
    return 0;
}

int card_close(snd_pcm_ioplug_t* io) {
    play_card* card = card_of(io);
    card->notice_reset();
    card->log("close");
    card->raw.close_file();
    card->log_file.close_file();
    close(io->poll_fd);
    delete card;
    return 0;
}

const snd_pcm_ioplug_callback_t kCallbacks = [] {
    snd_pcm_ioplug_callback_t c{};
    c.start = card_start;
    c.stop = card_stop;
    c.pointer = card_pointer;
    c.transfer = card_transfer;
    c.close = card_close;
    c.hw_params = card_hw_params;
    c.prepare = card_prepare;
    c.delay = card_delay;
    return c;
}();

// The hardware the card offers, narrowed where the faults file refuses a step.
int set_constraints(play_card& card) {
    const bool refuse_access = card.faults.refused.count("access") != 0;
    const bool refuse_format = card.faults.refused.count("format") != 0;
    const unsigned int access =
        refuse_access ? SND_PCM_ACCESS_MMAP_INTERLEAVED : SND_PCM_ACCESS_RW_INTERLEAVED;
    static const unsigned int kFormats[] = {SND_PCM_FORMAT_S16_LE, SND_PCM_FORMAT_S24_3LE,
                                            SND_PCM_FORMAT_S32_LE};
    const unsigned int channels = card.faults.refused.count("channels") != 0 ? 1 : 2;
    const unsigned int rate = card.faults.refused.count("rate") != 0 ? 44100 : 48000;
    int err = snd_pcm_ioplug_set_param_list(&card.io, SND_PCM_IOPLUG_HW_ACCESS, 1, &access);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_list(&card.io, SND_PCM_IOPLUG_HW_FORMAT,
                                            refuse_format ? 1 : 3, kFormats);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(&card.io, SND_PCM_IOPLUG_HW_CHANNELS, channels,
                                              channels);
    if (err >= 0)
        err = snd_pcm_ioplug_set_param_minmax(&card.io, SND_PCM_IOPLUG_HW_RATE, rate, rate);
    if (err >= 0)
        err =
            snd_pcm_ioplug_set_param_minmax(&card.io, SND_PCM_IOPLUG_HW_PERIOD_BYTES, 64, 1 << 17);
    if (err >= 0) err = snd_pcm_ioplug_set_param_minmax(&card.io, SND_PCM_IOPLUG_HW_PERIODS, 2, 64);
    if (err >= 0)
        err =
            snd_pcm_ioplug_set_param_minmax(&card.io, SND_PCM_IOPLUG_HW_BUFFER_BYTES, 128, 1 << 20);
    return err;
}

int open_card(snd_pcm_t** pcmp, const char* name, const std::string& card_name,
              snd_pcm_stream_t stream, int mode) {
    if (stream != SND_PCM_STREAM_PLAYBACK) return -EINVAL;
    const std::string dir = platform::root_path("/var");
    mkdir(dir.c_str(), 0755);
    mkdir((dir + "/alsa").c_str(), 0755);
    const std::string base = platform::root_path("/var/alsa/" + card_name);

    auto* card = new play_card;
    card->faults = read_faults(base + ".faults");
    if (card->faults.absent) {
        delete card;
        return -ENODEV;
    }
    card->delay_pending = card->faults.delay != 0;
    card->raw = {base + ".raw", max_file_bytes()};
    card->log_file = {base + ".log", card->raw.max_bytes};
    const bool files_open = card->raw.open_for_append() && card->log_file.open_for_append();
    const int poll_fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // always writable
    if (!files_open || poll_fd < 0) {
        const int err = -errno;
        card->raw.close_file();
        card->log_file.close_file();
        if (poll_fd >= 0) close(poll_fd);
        delete card;
        return err;
    }
    card->io.version = SND_PCM_IOPLUG_VERSION;
    card->io.name = "Quillon host playback card";
    card->io.flags = SND_PCM_IOPLUG_FLAG_BOUNDARY_WA;
    card->io.poll_fd = poll_fd;
    card->io.poll_events = POLLOUT;
    card->io.callback = &kCallbacks;
    card->io.private_data = card;

    int err = snd_pcm_ioplug_create(&card->io, name, stream, mode);
    if (err < 0) {
        card->raw.close_file();
        card->log_file.close_file();
        close(poll_fd);
        delete card;
        return err;
    }
    // From here on closing the PCM releases the card.
    err = set_constraints(*card);
    if (err < 0) {
        snd_pcm_ioplug_delete(&card->io);
        return err;
    }
    card->log("open");
    *pcmp = card->io.pcm;
    return 0;
}

}  // namespace

extern "C" {

SND_PCM_PLUGIN_DEFINE_FUNC(quillon_play) {
    (void)root;
    const char* card_name = nullptr;
    snd_config_iterator_t it, next;
    snd_config_for_each(it, next, conf) {
        snd_config_t* node = snd_config_iterator_entry(it);
        const char* id = nullptr;
        if (snd_config_get_id(node, &id) < 0) continue;
        if (std::strcmp(id, "comment") == 0 || std::strcmp(id, "type") == 0 ||
            std::strcmp(id, "hint") == 0)
            continue;
        if (std::strcmp(id, "card") == 0 && snd_config_get_string(node, &card_name) >= 0) continue;
        SNDERR("Unknown field %s", id);
        return -EINVAL;
    }
    if (card_name == nullptr) {
        SNDERR("card is not defined");
        return -EINVAL;
    }
    return open_card(pcmp, name, card_name, stream, mode);
}

SND_PCM_PLUGIN_SYMBOL(quillon_play)

}  // extern "C"
