#pragma once

// What the fuzz targets share: cutting one input into the pieces a parser
// needs, a file-system root for the files they read, an independent UTF-8
// check and the failure of a property.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "testing/temp_root.h"

namespace fuzz {

// Targets that read several files take one input holding them all, each after
// the one before and a line "%%" (corpus files stay readable that way).
inline constexpr std::string_view kPartSeparator = "\n%%\n";

// The input cut at the first count - 1 separators; missing parts are empty.
std::vector<std::string> parts(const uint8_t* data, size_t size, size_t count);

// The input cut into one part per path, each written into its file in the
// run's root; returns the parts.
std::vector<std::string> write_files(const uint8_t* data, size_t size,
                                     const std::vector<std::string>& paths);

// The pieces of text between the separators (one more than there are).
std::vector<std::string_view> split(std::string_view text, char separator);

// Little-endian fields from the front of an input; zero once it has run out.
class FieldReader {
  public:
    FieldReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint32_t u32();
    uint8_t u8();
    // Whatever the fields did not take.
    std::string_view rest() const;

  private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// The text as a form field carries it: every byte but letters, digits and
// "-_.~" as %XX.
std::string percent_encoded(std::string_view text);

// One root for the whole run of a target: QUILLON_ROOT points at it.
testing_support::TempRoot& root();

// The text with every byte that starts no valid UTF-8 sequence replaced by
// U+FFFD, decoded by the C library (not by the code under test).
std::string valid_utf8(std::string_view text);

// Stops the run (libFuzzer keeps the input as a crash) with the broken property.
[[noreturn]] void fail(const char* property, const char* file, int line);

}  // namespace fuzz

#define FUZZ_CHECK(property) \
    ((property) ? static_cast<void>(0) : ::fuzz::fail(#property, __FILE__, __LINE__))
