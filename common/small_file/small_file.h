#pragma once

#include <cstddef>
#include <span>
#include <string>

// Small files from outside the program (settings, lists, names, markers,
// stored frames), read so that no file can stop or sink a program: the open
// never waits (a FIFO with no writer opens at once), only a regular file is
// read (a symbolic link to one is fine; one to a device or FIFO is not), and
// never more than the bound the caller gives for its kind of file. A file that
// is there but unusable is reported once, in one line on standard output, and
// again only after it changed; a missing file is the caller's to report.
// Every operation is safe to call from any thread. Paths are host paths.
namespace small_file {

enum class outcome {
    read,         // the whole file was read
    missing,      // nothing at the path (or a folder on the way is missing)
    not_regular,  // a folder, FIFO, device or socket
    too_large,    // more bytes than the bound
    failed,       // could not be opened or read (permissions, I/O error)
};

// Reads the whole file into content (emptied first) when it holds at most
// limit bytes.
outcome read(const std::string& path, std::size_t limit, std::string& content);

// Reads the whole file into buffer when it fits; length is the number of bytes
// read (0 unless the outcome is read). On failed, buffer may hold part of it.
outcome read_into(const std::string& path, std::span<char> buffer, std::size_t& length);

// Whether something other than a regular file (or a link to one) stands at
// path: a folder, FIFO, device or socket, judged from its status alone, so
// nothing is opened. Such a file is reported once, as read reports it; for a
// caller that hands the path to a command, it reads as a missing file.
bool odd_file_at(const std::string& path);

// The file's first whitespace-delimited word, the form in which several
// settings and description files are read; empty when the file is missing,
// unusable or blank.
std::string read_first_word(const std::string& path, std::size_t limit);

// A request marker: something a program puts at a path for another to take.
// True when a regular file stood there. Whatever stood there (file, folder,
// link, FIFO) is removed, so an odd marker is neither taken again on every
// pass nor left behind; one that is not a regular file is reported once.
bool take_marker(const std::string& path);

}  // namespace small_file
