#pragma once

// The kinds of file that must neither stop nor sink a program that reads a
// small file from outside, put in turn where one of its files belongs.

#include <functional>
#include <ostream>
#include <string>

namespace testing_support {

class TempRoot;

enum class odd_kind { folder, fifo, link_to_dev_zero, huge, junk };

struct OddKind {
    odd_kind kind;
    const char* name;
};

// A folder (not empty), a FIFO, a link to /dev/zero, a 100 MB file (sparse)
// and 1000 bytes of binary junk (within every reader's bound).
inline constexpr OddKind kOddKinds[] = {
    {odd_kind::folder, "folder"},
    {odd_kind::fifo, "FIFO"},
    {odd_kind::link_to_dev_zero, "link to /dev/zero"},
    {odd_kind::huge, "100 MB file"},
    {odd_kind::junk, "binary junk"},
};

// Puts a file of that kind at the system path under root; good is a
// well-formed file of its kind, which the huge file begins with.
void make_odd_file(odd_kind kind, const TempRoot& root, const char* path, const std::string& good);

// Runs read on a thread of its own and returns what it returned (an exception
// as "exception: ..."). A reader that does not come back within seconds fails
// the test; one blocked on the FIFO at host_path is freed by opening its
// other end (again, for each open it makes), one that does not come back at
// all ends the test program.
std::string read_in_time(const char* what, const std::function<std::string()>& read,
                         const std::string& host_path, odd_kind kind);

struct FileReader {
    const char* name;  // for the failure messages
    const char* path;  // the system path it reads
    std::string good;  // a well-formed file of its kind, which the huge file begins with
    // Reads the file afresh (new objects each time) and tells what it made of
    // it; runs under the fresh root of each case.
    std::function<std::string()> read;
};

inline void PrintTo(const FileReader& reader, std::ostream* os) { *os << reader.name; }

// Puts each odd kind in turn at the reader's path, each in a fresh root: a
// folder, a FIFO, a link to /dev/zero, a 100 MB file (sparse) and binary
// junk. For each the reader must return within seconds, without an
// exception; every kind but junk must give what a missing file gives and be
// reported once in two reads ("<path> not read: ..."), junk never.
void expect_odd_files_handled(const FileReader& reader);

}  // namespace testing_support
