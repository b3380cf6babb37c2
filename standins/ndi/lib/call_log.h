#pragma once

// Record of the calls the library receives, for tests on the host: one JSON
// object per line in the file named by NDI_STANDIN_LOG. The board build has
// no such knob and records nothing.

#include <nlohmann/json.hpp>

namespace ndi_call_log {

bool enabled();
// Appends the line (with "pid" added) in one write, so that lines of several
// threads and processes never interleave.
void write(nlohmann::ordered_json line);

// A C string of the caller as a JSON value: the text, or null.
inline nlohmann::ordered_json text_or_null(const char* text) {
    return text == nullptr ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text);
}

}  // namespace ndi_call_log
