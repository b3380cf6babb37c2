// How much memory the web UI takes to receive update packages: uploads them
// to the settings page as a browser does (multipart, streamed) and reports
// the server's resident memory from /proc/<pid>/status: its peak (VmHWM) for
// one 200 MiB upload and for 32 parallel uploads of 31 MiB, and what it keeps
// once idle again (VmRSS). Also checks a stored package byte for byte.
//
// Build optimised without sanitizers and run by hand (testing/README.md).
#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/process_usage.h"
#include "webui_fixture.h"

namespace {

constexpr std::size_t kLargeUpload = std::size_t{200} << 20;
constexpr std::size_t kParallelUploads = 32;
constexpr std::size_t kParallelUpload = std::size_t{31} << 20;
constexpr std::size_t kChunk = 1u << 20;
constexpr const char* kBoundary = "----QuillonUploadBoundary7f3a";

char byte_at(std::size_t i) { return static_cast<char>((i * 131 + 1) ^ (i >> 9)); }

long status_kib(pid_t pid, const char* field) {
    const auto kib = testing_support::status_kib(pid, field);
    return kib ? static_cast<long>(*kib) : -1;
}

// Starts the peak (VmHWM) anew from the present size.
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

bool stored_whole(const std::string& path, std::size_t size) {
    std::ifstream in(path, std::ios::binary);
    std::string chunk(kChunk, '\0');
    std::size_t at = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            if (chunk[static_cast<std::size_t>(i)] != byte_at(at + static_cast<std::size_t>(i)))
                return false;
        at += static_cast<std::size_t>(in.gcount());
    }
    return at == size;
}

// Sends an update package of size bytes named filename; true when the server
// took it (it redirects to the update page).
bool upload(int port, const std::string& session, const std::string& filename, std::size_t size) {
    const std::string head =
        std::string("--") + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nupdate\r\n"
        "--" +
        kBoundary + "\r\nContent-Disposition: form-data; name=\"update_file\"; filename=\"" +
        filename + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
    const std::size_t total = head.size() + size + tail.size();
    std::string chunk;
    httplib::Client http("127.0.0.1", port);
    http.set_read_timeout(std::chrono::seconds(600));
    http.set_write_timeout(std::chrono::seconds(600));
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const httplib::Headers headers = {
        {"Host", host}, {"Origin", "http://" + host}, {"Cookie", "QuillonSession=" + session}};
    auto r = http.Post(
        "/settings", headers, total,
        [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            chunk.clear();
            for (std::size_t i = offset; i < offset + std::min(length, kChunk); ++i) {
                if (i < head.size()) {
                    chunk.push_back(head[i]);
                } else if (i < head.size() + size) {
                    chunk.push_back(byte_at(i - head.size()));
                } else {
                    chunk.push_back(tail[i - head.size() - size]);
                }
            }
            return sink.write(chunk.data(), chunk.size());
        },
        std::string("multipart/form-data; boundary=") + kBoundary);
    if (!r || r->status != 302)
        std::fprintf(stderr, "%s: %s\n", filename.c_str(),
                     r ? std::to_string(r->status).c_str() : httplib::to_string(r.error()).c_str());
    return r && r->status == 302;
}

}  // namespace

int main() {
    using namespace webui_test;
    signal(SIGPIPE, SIG_IGN);  // a refused upload shows in its answer
    WebUi ui;
    ui.root().write("/etc/quillon-default-passwd", cheap_hash("bench-pass"));
    ui.start();
    Client client(ui.port());
    if (!client.login("bench-pass")) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }
    const pid_t pid = ui.process().pid();

    const long before = status_kib(pid, "VmHWM");
    const bool large_taken = upload(ui.port(), client.session(), "big.bin", kLargeUpload);
    const long after = status_kib(pid, "VmHWM");
    const bool stored = large_taken && stored_whole(ui.root().path("/tmp/big.bin"), kLargeUpload);
    std::printf("upload_bytes %zu\n", kLargeUpload);
    std::printf("peak_rss_before_kib %ld\n", before);
    std::printf("peak_rss_after_kib %ld\n", after);
    std::printf("peak_growth_per_upload_byte %.3f\n",
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(kLargeUpload));
    std::printf("stored_byte_for_byte %s\n", stored ? "yes" : "no");
    // As if the update runner had ended: the lock would turn the next heads away.
    std::remove(ui.root().path("/tmp/big.bin").c_str());
    std::remove(ui.root().path("/tmp/quillon-update-lock").c_str());

    // Every upload begins at once: all heads arrive before the first package
    // is stored (from then on the update lock turns later heads away).
    const long idle_before = status_kib(pid, "VmRSS");
    reset_peak(pid);
    std::vector<std::thread> senders;
    std::atomic<std::size_t> taken{0};
    for (std::size_t i = 0; i < kParallelUploads; ++i)
        senders.emplace_back([&, i] {
            if (upload(ui.port(), client.session(), "p" + std::to_string(i) + ".bin",
                       kParallelUpload))
                ++taken;
        });
    for (std::thread& t : senders) t.join();
    const long parallel_peak = status_kib(pid, "VmHWM");
    std::this_thread::sleep_for(std::chrono::seconds(3));  // lingering connections end
    const long idle_after = status_kib(pid, "VmRSS");
    std::printf("parallel_uploads %zu of %zu bytes, taken %zu\n", kParallelUploads, kParallelUpload,
                taken.load());
    std::printf("parallel_peak_rss_kib %ld\n", parallel_peak);
    std::printf("idle_rss_before_kib %ld\n", idle_before);
    std::printf("idle_rss_after_kib %ld\n", idle_after);
    return stored && taken == kParallelUploads ? 0 : 1;
}
