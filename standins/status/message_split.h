#pragma once

#include <string>
#include <vector>

// A writer that opens the FIFO again before the reader has seen its close
// lands in the same read: a text that is two or more JSON objects back to back
// is split into them. Anything else (one object, plain text, broken JSON)
// stays one message.
std::vector<std::string> split_messages(const std::string& text);
