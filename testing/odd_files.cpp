/*
 * Puts something other than a normal file at the path a reader opens and checks that the reader
 * copes. expect_odd_files_handled first records what the reader returns for a missing file. Then,
 * for each kind and in a fresh TempRoot, it has make_odd_file build the path and reads it twice
 * through read_in_time. Each read runs on its own thread with a time limit, and guarded turns a
 * throw into text that the checks can compare.
 */
#include "testing/odd_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "testing/temp_root.h"

namespace testing_support {

namespace {

using namespace std::chrono_literals;

constexpr std::uintmax_t kHugeSize = 100u << 20;
// Long enough for the readers, slow under the sanitizers, to finish.
constexpr auto kReadTime = 20s;

// The fixed seed gives the same bytes on each run. About a quarter of them are drawn from the
// special characters, so quotes, braces and zero bytes turn up often.
std::string junk() {
    std::mt19937 random(28);
    std::string bytes(1000, '\0');
    const char special[] = {'"', ':', ',', '{', '}', '\n', '\0', '\\'};
    for (char& b : bytes)
        b = random() % 4 == 0 ? special[random() % sizeof special] : static_cast<char>(random());
    return bytes;
}

// Both results for a throw begin with "exception", the prefix expect_odd_files_handled looks for
// at position 0. An exception that left the task would instead be rethrown by result.get().
std::string guarded(const std::function<std::string()>& read) {
    try {
        return read();
    } catch (const std::exception& e) {
        return std::string("exception: ") + e.what();
    } catch (...) {
        return "exception";
    }
}

size_t reports_in(const std::string& printed) {
    size_t count = 0;
    for (size_t at = printed.find(" not read: "); at != std::string::npos;
         at = printed.find(" not read: ", at + 1))
        ++count;
    return count;
}

}  // namespace

void make_odd_file(odd_kind kind, const TempRoot& root, const char* system_path,
                   const std::string& good) {
    const std::string path = root.path(system_path);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    switch (kind) {
        case odd_kind::folder:
            std::filesystem::create_directory(path);
            root.write(std::string(system_path) + "/inside", good);
            break;
        case odd_kind::fifo:
            // Opening a fifo for reading blocks until something opens it for writing, so a
            // careless reader hangs here.
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            break;
        case odd_kind::link_to_dev_zero:
            std::filesystem::create_symlink("/dev/zero", path);
            break;
        case odd_kind::huge:
            root.write(system_path, good);
            // The file still begins with the good content and is padded with zeros to 104857600
            // bytes, so only its size is odd.
            std::filesystem::resize_file(path, kHugeSize);
            break;
        case odd_kind::junk:
            root.write(system_path, junk());
            break;
    }
}

std::string read_in_time(const char* what, const std::function<std::string()>& read,
                         const std::string& host_path, odd_kind kind) {
    // The task refers to this call's arguments, so the function may return only after the join.
    std::packaged_task<std::string()> task([&] { return guarded(read); });
    std::future<std::string> result = task.get_future();
    std::thread thread(std::move(task));
    if (result.wait_for(kReadTime) != std::future_status::ready) {
        ADD_FAILURE() << what << ": no answer within " << kReadTime.count() << " s";
        // Each open of the other end frees one blocked open of the reader.
        for (auto freed = std::chrono::steady_clock::now() + kReadTime;
             kind == odd_kind::fifo && std::chrono::steady_clock::now() < freed &&
             result.wait_for(100ms) != std::future_status::ready;) {
            // A non-blocking open for writing fails while no reader has the fifo open, hence the
            // check and the retry every 100 ms.
            const int fd = ::open(host_path.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        if (result.wait_for(kReadTime) != std::future_status::ready) {
            std::fprintf(stderr, "%s: the reader never came back\n", what);
            // A running thread cannot be cancelled, and destroying it unjoined would call
            // std::terminate. Leaving at once also skips destructors the thread may still depend
            // on.
            std::_Exit(1);
        }
    }
    thread.join();
    return result.get();
}

void expect_odd_files_handled(const FileReader& reader) {
    std::string missing;
    {
        const TempRoot root;
        // Nothing was written in this root. The kind passed here only keeps the fifo loop from
        // running.
        missing = read_in_time(reader.name, reader.read, root.path(reader.path), odd_kind::junk);
    }
    for (const OddKind& odd : kOddKinds) {
        SCOPED_TRACE(std::string(reader.name) + ", " + odd.name);
        const TempRoot root;
        make_odd_file(odd.kind, root, reader.path, reader.good);
        const std::string path = root.path(reader.path);
        ::testing::internal::CaptureStdout();
        const std::string first = read_in_time(reader.name, reader.read, path, odd.kind);
        const std::string second = read_in_time(reader.name, reader.read, path, odd.kind);
        std::fflush(stdout);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(first.rfind("exception", 0), std::string::npos) << first;
        EXPECT_EQ(second, first);
        // Junk is still an ordinary file, so its result is free as long as it is the same twice,
        // without a throw or a report.
        if (odd.kind == odd_kind::junk) {
            EXPECT_EQ(reports_in(printed), 0u) << printed;
            continue;
        }
        EXPECT_EQ(first, missing);
        // One report for two reads: the second must not repeat it.
        EXPECT_EQ(reports_in(printed), 1u) << printed;
    }
}

}  // namespace testing_support
