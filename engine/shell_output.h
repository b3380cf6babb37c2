#pragma once

#include <optional>
#include <string>
#include <vector>

// Runs one of the fixed on-screen text commands (`argv` starts the shell) and
// reads its output in pieces: a piece ends after a line end, which it keeps,
// or after 1033 characters. Every piece is echoed to standard output and the
// last one is returned; no output gives an empty text. nullopt when the
// command cannot be started.
//
// The reading is bounded: after 16 KiB or 2 seconds the command is ended and
// the last whole piece read so far is kept, with one line in the log.
std::optional<std::string> last_output_piece(const std::vector<std::string>& argv);
