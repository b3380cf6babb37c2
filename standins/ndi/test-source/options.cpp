/*
 * Turns the command line, and later the text of the video control file, into an Options value.
 * Both routes end in apply(), which converts, stores and checks one argument, so a size or rate
 * given while running meets the same tests as one given at the start. parse_options() feeds it
 * from getopt_long(), apply_video_change() from words split at blanks. A failed test leaves its
 * reason in an error string, which parse_options() prints and apply_video_change() hands back.
 * getopt_long() keeps its position in globals, so parse_options() must not run on two threads at
 * once.
 */
#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "loopback/addresses.h"

namespace ndi_test_source {

namespace {

// Goes to stdout for --help and to stderr after a mistake. The defaults quoted here are plain text
// repeating the initialisers in Options, so a changed default has to be changed in both places.
const char* const kUsage =
    "usage: ndi-test-source --name \"HOST (Source)\" [options]\n"
    "  --groups LIST            groups, comma-separated (default public)\n"
    "  --address IP             loopback address to serve on (default 127.0.0.1)\n"
    "  --unannounced            not announced; found only through an extra address\n"
    "  --discovery-server LIST  registered only with these discovery servers\n"
    "  --video WxH              frame size (default 1920x1080)\n"
    "  --rate N/D               frame rate (default 30000/1001)\n"
    "  --fields                 interlaced: each field sent as its own frame\n"
    "  --fourcc CODE            SHQ0 (4:2:0), SHQ2 (4:2:2), SHQ7 (4:2:2 frames labelled\n"
    "                           SHQ7), or lower case (default SHQ0)\n"
    "  --clip-frames N          frames in the generated clip (default 30)\n"
    "  --video-frames PATH      send these compressed frames (a file, or a folder\n"
    "                           of one frame per file) instead of a generated clip\n"
    "  --cache-dir DIR          where generated clips are kept\n"
    "  --video-control FILE     switch format while running: FILE holds\n"
    "                           \"WxH [N/D] [fields|progressive]\", looked at every 200 ms\n"
    "  --no-video, --no-audio\n"
    "  --audio-levels L,L,...   level of each channel (default 0.5,-0.25)\n"
    "  --audio-channels N       channels (default: one per level, the last repeats)\n"
    "  --audio-tone HZ          sine tone at the levels instead of constant values\n"
    "  --audio-samples N        samples per channel per frame (default 1602)\n"
    "  --tally TEXT             tally metadata text\n"
    "  --tally-interval MS      send it every MS milliseconds (0: never; default 1000)\n"
    "  --start-withdrawn        start without announcing (SIGUSR2 announces)\n"
    "  --start-paused           start announced but sending nothing (SIGUSR2 resumes)\n"
    "  --exit-after SECONDS     withdraw and exit after this time\n"
    "signals: SIGUSR1 pause, SIGUSR2 resume (and announce), SIGHUP withdraw,\n"
    "         SIGTERM/SIGINT withdraw and exit\n";

template <typename T>
bool parse_number(std::string_view text, T& out) {
    // from_chars stops at the first character that does not fit, so the end test is what refuses
    // "30x". Empty text, a leading blank or plus sign and a number too large for T fail as well.
    // After "30x" out already holds 30, so it must not be used when the result is false.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool parse_pair(std::string_view text, char separator, int& a, int& b) {
    // Splits at the first separator: "1920x1080" gives 1920 and 1080, while "1920x1080x2" leaves
    // "1080x2" for b and fails. a may already be overwritten when b turns out bad.
    const size_t at = text.find(separator);
    return at != std::string_view::npos && parse_number(text.substr(0, at), a) &&
           parse_number(text.substr(at + 1), b) && a > 0 && b > 0;
}

bool parse_levels(std::string_view text, std::vector<float>& levels) {
    // Dropping the old levels first makes the option replace the default pair, or an earlier
    // --audio-levels, instead of adding to it.
    levels.clear();
    for (const auto& item : ndi_loopback::split_list(text)) {
        float level = 0;
        if (!parse_number(std::string_view(item), level)) return false;
        levels.push_back(level);
    }
    // At least one level is required because the channel count may be taken from the size of this
    // list.
    return !levels.empty();
}

// Case counts: "SHQ0" and "shq0" pass, "Shq0" does not. The choice also sets the sampling of a
// generated clip, 4:2:0 for the two codes ending in 0 and 4:2:2 for the others.
bool valid_fourcc(const std::string& code) {
    for (const char* known : {"SHQ0", "SHQ2", "SHQ7", "shq0", "shq2", "shq7"})
        if (code == known) return true;
    return false;
}

// Numbering from 1000 keeps the ids clear of character codes, so none can be mistaken for the '?'
// that getopt_long() returns on an error.
enum OptionId {
    kName = 1000,
    kGroups,
    kAddress,
    kUnannounced,
    kDiscovery,
    kVideo,
    kRate,
    kFields,
    kFourcc,
    kClipFrames,
    kVideoFrames,
    kCacheDir,
    kVideoControl,
    kNoVideo,
    kNoAudio,
    kLevels,
    kChannels,
    kTone,
    kSamples,
    kTally,
    kTallyInterval,
    kStartWithdrawn,
    kStartPaused,
    kExitAfter,
    kHelp
};

// The null third member makes getopt_long() return the id in the fourth, and the entry of zeros
// ends the table. An exact name wins over longer ones, so "--video" is not confused with
// "--video-frames". A new option needs an id, a row here, a case in apply() and a line in the
// usage.
const option kLongOptions[] = {{"name", required_argument, nullptr, kName},
                               {"groups", required_argument, nullptr, kGroups},
                               {"address", required_argument, nullptr, kAddress},
                               {"unannounced", no_argument, nullptr, kUnannounced},
                               {"discovery-server", required_argument, nullptr, kDiscovery},
                               {"video", required_argument, nullptr, kVideo},
                               {"rate", required_argument, nullptr, kRate},
                               {"fields", no_argument, nullptr, kFields},
                               {"fourcc", required_argument, nullptr, kFourcc},
                               {"clip-frames", required_argument, nullptr, kClipFrames},
                               {"video-frames", required_argument, nullptr, kVideoFrames},
                               {"cache-dir", required_argument, nullptr, kCacheDir},
                               {"video-control", required_argument, nullptr, kVideoControl},
                               {"no-video", no_argument, nullptr, kNoVideo},
                               {"no-audio", no_argument, nullptr, kNoAudio},
                               {"audio-levels", required_argument, nullptr, kLevels},
                               {"audio-channels", required_argument, nullptr, kChannels},
                               {"audio-tone", required_argument, nullptr, kTone},
                               {"audio-samples", required_argument, nullptr, kSamples},
                               {"tally", required_argument, nullptr, kTally},
                               {"tally-interval", required_argument, nullptr, kTallyInterval},
                               {"start-withdrawn", no_argument, nullptr, kStartWithdrawn},
                               {"start-paused", no_argument, nullptr, kStartPaused},
                               {"exit-after", required_argument, nullptr, kExitAfter},
                               {"help", no_argument, nullptr, kHelp},
                               {nullptr, 0, nullptr, 0}};

// Passes ok through so that a case can test and report in one return; error is written only on
// failure.
bool require(bool ok, std::string& error, const std::string& reason) {
    if (!ok) error = reason;
    return ok;
}

// Applies one option; false with the reason in error.
bool apply(Options& o, int id, std::string_view arg, std::string& error) {
    // Values are stored before they are tested, so a false result can leave o half changed. Both
    // callers throw that Options away.
    switch (id) {
        case kName:
            o.name = arg;
            return require(!o.name.empty(), error, "empty name");
        case kGroups:
            o.groups = ndi_loopback::split_list(arg);
            return true;
        case kAddress:
            o.address = arg;
            return require(ndi_loopback::is_loopback_address(o.address), error,
                           "--address must be a loopback address (127.x.x.x)");
        // This and --discovery-server write the same field, so whichever comes later on the
        // command line decides.
        case kUnannounced:
            o.reach = ndi_loopback::Reach::unannounced;
            return true;
        case kDiscovery:
            o.reach = ndi_loopback::Reach::discovery;
            // A repeated option replaces the earlier servers. Each one is kept as the key made
            // from it, not as it was typed.
            o.discovery_servers.clear();
            for (const auto& server : ndi_loopback::split_list(arg))
                o.discovery_servers.push_back(ndi_loopback::discovery_server_key(server));
            return require(!o.discovery_servers.empty(), error, "no discovery server");
        // An even height splits into two equal fields, 1080 lines into 540 each. It is asked of
        // progressive video too, and the control file can turn fields on later.
        case kVideo:
            return require(parse_pair(arg, 'x', o.width, o.height) && o.height % 2 == 0, error,
                           "--video wants WxH with an even height");
        // Neither number may be zero: the streamer divides rate_d by rate_n to get the frame
        // period, and a zero period would never let its sending loop end.
        case kRate:
            return require(parse_pair(arg, '/', o.rate_n, o.rate_d), error, "--rate wants N/D");
        case kFields:
            o.fields = true;
            return true;
        case kFourcc:
            o.fourcc = arg;
            return require(valid_fourcc(o.fourcc), error, "unknown FourCC " + o.fourcc);
        case kClipFrames:
            return require(parse_number(arg, o.clip_frames) && o.clip_frames > 0, error,
                           "--clip-frames wants a positive count");
        case kVideoFrames:
            o.video_frames = arg;
            return true;
        case kCacheDir:
            o.cache_dir = arg;
            return true;
        case kVideoControl:
            o.video_control = arg;
            return true;
        case kNoVideo:
            o.video = false;
            return true;
        case kNoAudio:
            o.audio = false;
            return true;
        case kLevels:
            return require(parse_levels(arg, o.audio_levels), error, "bad --audio-levels");
        // A typed 0 is refused, since 0 in Options means that the count follows the levels.
        case kChannels:
            return require(parse_number(arg, o.audio_channels) && o.audio_channels > 0 &&
                               o.audio_channels <= 64,
                           error, "--audio-channels wants 1 to 64");
        case kTone:
            return require(parse_number(arg, o.audio_tone_hz) && o.audio_tone_hz >= 0, error,
                           "bad --audio-tone");
        // The count must be positive because it sets the period of the audio track; with a period
        // of zero the streamer would loop for ever on one wake-up.
        case kSamples:
            return require(parse_number(arg, o.audio_samples) && o.audio_samples > 0 &&
                               o.audio_samples <= 48000,
                           error, "--audio-samples wants 1 to 48000");
        case kTally:
            o.tally = arg;
            return true;
        // Zero is valid here and means that the streamer sets up no tally track.
        case kTallyInterval:
            return require(parse_number(arg, o.tally_interval_ms) && o.tally_interval_ms >= 0,
                           error, "bad --tally-interval");
        case kStartWithdrawn:
            o.start_withdrawn = true;
            return true;
        case kStartPaused:
            o.start_paused = true;
            return true;
        case kExitAfter:
            return require(parse_number(arg, o.exit_after_s) && o.exit_after_s > 0, error,
                           "bad --exit-after");
        // parse_options() deals with kHelp and '?' itself and the other ids have cases above, so
        // this catches an id added to the table without one.
        default:
            error = "unknown option";
            return false;
    }
}

}  // namespace

bool apply_video_change(std::string_view text, Options& o, std::string& error) {
    // Works on a copy, so a text that fails at its second or third word leaves o as it was.
    Options changed = o;
    std::vector<std::string_view> words;
    // Cuts the text into views without copying: "1280x720 25/1\n" gives "1280x720" and "25/1". The
    // views are valid only as long as the caller's text.
    for (size_t at = 0; at < text.size();) {
        const size_t start = text.find_first_not_of(" \t\r\n", at);
        // Only blanks are left, such as the newline that ends the file.
        if (start == std::string_view::npos) break;
        // find_first_of() gives npos, the largest size_t, when no blank follows; min() turns that
        // into the end of the text.
        const size_t end = std::min(text.find_first_of(" \t\r\n", start), text.size());
        words.push_back(text.substr(start, end - start));
        at = end;
    }
    if (words.empty() || words.size() > 3) return require(false, error, "wants WxH [N/D] [fields]");
    if (!apply(changed, kVideo, words[0], error)) return false;
    // The words after the size may come in either order. Anything but the two scan words is read
    // as a rate, so "interlaced" is reported as a bad --rate.
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "fields" || words[i] == "progressive")
            changed.fields = words[i] == "fields";
        else if (!apply(changed, kRate, words[i], error))
            return false;
    }
    o = changed;
    return true;
}

std::optional<Options> parse_options(int argc, char** argv, int& exit_status) {
    Options options;
    // Set first so that each failing return below carries 2; only --help changes it. It means
    // nothing when options are returned.
    exit_status = 2;
    std::string error;
    // getopt's position outlives a call, so it goes back to the first argument in case the process
    // parses more than once.
    optind = 1;
    for (int id; (id = getopt_long(argc, argv, "", kLongOptions, nullptr)) != -1;) {
        if (id == kHelp) {
            std::fputs(kUsage, stdout);
            exit_status = 0;
            return std::nullopt;
        }
        // For '?' getopt_long() has already printed its own message and error is empty, so only
        // the usage follows. optarg is null for options without an argument, and a string_view
        // cannot be built from null.
        if (id == '?' || !apply(options, id, optarg ? optarg : "", error)) {
            if (!error.empty()) std::fprintf(stderr, "ndi-test-source: %s\n", error.c_str());
            std::fputs(kUsage, stderr);
            return std::nullopt;
        }
    }
    // An empty name here means that --name was never given, because apply() refuses an empty one.
    if (optind < argc || options.name.empty()) {
        std::fputs(optind < argc ? "ndi-test-source: unexpected argument\n"
                                 : "ndi-test-source: --name is required\n",
                   stderr);
        std::fputs(kUsage, stderr);
        return std::nullopt;
    }
    // Done after the loop so that the order of --audio-levels and --audio-channels does not
    // matter. The two default levels give 2 channels.
    if (options.audio_channels == 0)
        options.audio_channels = static_cast<int>(options.audio_levels.size());
    return options;
}

}  // namespace ndi_test_source
