// The reader of a command's output that the on-screen text uses: the output
// is cut into pieces and the last one kept, and no more than 16 KiB is read.
//
// Input: a byte r, then a text; the command prints the text 1 + r % 4 times
// (so that outputs beyond the bound come up).

#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "shell_output.h"

namespace {

constexpr const char* kOutputFile = "/tmp/command-output";
constexpr size_t kPieceLength = 1033;
constexpr size_t kMaxOutput = 16 * 1024;

// The last piece of the text, as documented: a piece ends after a line end or
// after kPieceLength characters; a piece the text leaves unfinished counts
// only when unfinished_counts is true.
std::string last_piece(std::string_view text, bool unfinished_counts) {
    std::string last, piece;
    for (const char c : text) {
        piece.push_back(c);
        if (c == '\n' || piece.size() == kPieceLength) last.swap(piece), piece.clear();
    }
    return unfinished_counts && !piece.empty() ? piece : last;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FieldReader in(data, size);
    const int times = 1 + in.u8() % 4;
    std::string output;
    for (int k = 0; k < times; ++k) output += in.rest();
    fuzz::root().write(kOutputFile, output);

    const auto got = last_output_piece({"/bin/cat", fuzz::root().path(kOutputFile)});
    FUZZ_CHECK(got.has_value());
    // Past the bound the command is ended and its unfinished piece dropped.
    if (output.size() < kMaxOutput)
        FUZZ_CHECK(*got == last_piece(output, true));
    else if (output.size() > kMaxOutput)
        FUZZ_CHECK(*got == last_piece(std::string_view(output).substr(0, kMaxOutput), false));
    return 0;
}
