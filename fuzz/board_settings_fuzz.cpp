// The board settings files of the two decoder programs: the dual-output
// program's analog audio settings (read by key) and the 4K program's HDMI
// output settings (six values by position). What each pass leaves in the
// audio codec's registers and the audio output select word is checked against
// an independent reading of the file and the mappings of the two settings.
//
// Input: two files cut by "%%" lines: the analog audio settings, then the
// HDMI output settings.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "board_readers.h"
#include "chips/i2c_sim.h"
#include "fuzz_input.h"
#include "key_setting.h"
#include "platform/physmem.h"
#include "platform/physmem_sim.h"

namespace {

constexpr const char* kAnalogAudioSettings = "/etc/quillon-audio-settings.json";
constexpr const char* kHdmiOutputSettings = "/etc/quillon-vd-hdmi1-settings.json";
constexpr uint8_t kCodec = 0x18;
constexpr uint32_t kUntouched = 0x5A5A5A5A;

bool space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Base-10 text to integer as the C library reads it (leading blanks, a sign,
// digits up to the first other character, none giving 0), held at ±10^12.
long long leading_number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && space(text[i])) ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        n = std::min(n * 10 + (text[i] - '0'), 1'000'000'000'000LL);
    return negative ? -n : n;
}

// The codec's register values for a percentage: input gain trunc(p × 1.2),
// output volume trunc((100 − p) × 1.28), the low 8 bits written.
uint8_t input_gain(double p) { return static_cast<uint8_t>(static_cast<int>(p * 1.2)); }
uint8_t output_volume(double p) { return static_cast<uint8_t>(static_cast<int>((100 - p) * 1.28)); }

// Nothing an earlier input or pass wrote is there to be read back.
void forget_board_state(volatile uint32_t& select) {
    std::filesystem::remove(chips::i2c_sim::state_path(0, kCodec));
    std::filesystem::remove(chips::i2c_sim::log_path(0));
    std::filesystem::remove(platform::sim::mem_trace_path());
    select = kUntouched;
}

uint32_t select_word() {
    uint32_t word = 0;
    platform::sim::read_physical(fuzz::kOutputSelect, &word, sizeof word);
    return word;
}

// Both registers of a pair hold the value; nullopt: neither was written.
void check_pair(const std::map<std::string, uint8_t>& regs, const char* left, const char* right,
                std::optional<uint8_t> value) {
    for (const char* key : {left, right}) {
        const auto it = regs.find(key);
        FUZZ_CHECK(value ? it != regs.end() && it->second == *value : it == regs.end());
    }
}

// Percentages outside 0..100 count as 0 or 100 in the dual-output program, so
// the volume never reaches the codec's mute bits.
double dual_percent(const std::string& text) {
    return static_cast<double>(std::clamp(leading_number(text), 0LL, 100LL));
}

void check_analog_audio(const std::string& file, int mem_fd, volatile uint32_t& select) {
    forget_board_state(select);
    fuzz::apply_analog_audio_settings(mem_fd);
    const auto regs = chips::i2c_sim::registers(0, kCodec);
    const fuzz::Setting in = fuzz::setting_in(file, "AnalogAudioInGain");
    const fuzz::Setting out = fuzz::setting_in(file, "AnalogAudioOutGain");
    const fuzz::Setting choice = fuzz::setting_in(file, "AnalogAudiooutputselect");
    if (in.known) {
        check_pair(regs, "00:0f", "00:10",
                   in.found ? std::optional(input_gain(dual_percent(in.value))) : std::nullopt);
    }
    // The output choice writes the volume again, from the volume's text (none:
    // muted).
    if (out.known && choice.known) {
        check_pair(regs, "00:2b", "00:2c",
                   out.found || choice.found ? std::optional(output_volume(dual_percent(out.value)))
                                             : std::nullopt);
    }
    if (choice.known) {
        const uint32_t word = choice.value == "DecodeMain"      ? 0
                              : choice.value == "DecodeMaintwo" ? 1
                                                                : 2;
        FUZZ_CHECK(select_word() == word);
    }
}

// The six values by position: the first blank-free word without quotes and
// braces; value i (1 to 5) between the i-th colon and the i-th comma, value 6
// after the sixth colon; each cut to 49 characters. A value whose separators
// are missing (or out of order) is empty, and so is the sixth without five
// commas.
std::array<std::string, 6> positional_values(const std::string& file) {
    const auto begin = std::find_if_not(file.begin(), file.end(), space);
    std::string word(begin, std::find_if(begin, file.end(), space));
    std::erase_if(word, [](char c) { return c == '"' || c == '{' || c == '}'; });
    std::vector<size_t> colons, commas;
    for (size_t i = 0; i < word.size(); ++i) {
        if (word[i] == ':') colons.push_back(i);
        if (word[i] == ',') commas.push_back(i);
    }
    std::array<std::string, 6> values;
    for (size_t i = 0; i < 5 && i < colons.size() && i < commas.size(); ++i)
        if (commas[i] > colons[i])
            values[i] = word.substr(colons[i] + 1, commas[i] - colons[i] - 1);
    if (colons.size() >= 6 && commas.size() >= 5) values[5] = word.substr(colons[5] + 1);
    for (std::string& v : values) v.resize(std::min<size_t>(v.size(), 49));
    return values;
}

void check_hdmi_output(const std::string& file, int mem_fd, volatile uint32_t& select) {
    forget_board_state(select);
    const fuzz::HdmiOutputSettings got = fuzz::apply_hdmi_output_settings(mem_fd);
    const std::array<std::string, 6> v = positional_values(file);
    // Far beyond any percentage the value is held, so the arithmetic stays in range.
    const auto percent = [](const std::string& text) {
        return static_cast<double>(std::clamp(leading_number(text), -1'000'000LL, 1'000'000LL));
    };
    const auto regs = chips::i2c_sim::registers(0, kCodec);
    check_pair(regs, "00:0f", "00:10", input_gain(percent(v[0])));
    check_pair(regs, "00:2b", "00:2c", output_volume(percent(v[1])));
    FUZZ_CHECK(select_word() == (v[2] == "ajoutseld" ? 0xFFFFFFFFu : 0u));
    FUZZ_CHECK(got.screen_saver == (v[3] == "delfbd" ? 1 : v[3] == "delfbf" ? 0 : 2));
    FUZZ_CHECK(got.led_mode == (v[4] != "0"));
    FUZZ_CHECK(got.rgb == (v[5] != "yuv"));
}

struct Board {
    int mem_fd;
    volatile uint32_t* select;
};

// Physical memory is opened once for the run; the select word is seen from
// here too, to mark it before each pass.
Board& board() {
    static Board b = [] {
        fuzz::root();
        const int fd = platform::open_physical_memory();
        auto* word = static_cast<volatile uint32_t*>(
            platform::map_physical(fd, fuzz::kOutputSelect, 0x10000, "select word"));
        return Board{fd, word};
    }();
    return b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Board& b = board();
    const auto files = fuzz::write_files(data, size, {kAnalogAudioSettings, kHdmiOutputSettings});
    check_analog_audio(files[0], b.mem_fd, *b.select);
    check_hdmi_output(files[1], b.mem_fd, *b.select);
    return 0;
}
