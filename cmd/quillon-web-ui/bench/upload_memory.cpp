// How much memory the web UI takes to receive a large update package: uploads
// 200 MiB to the settings page as a browser does (multipart, streamed) and
// reports the server's peak resident memory before and after, from
// /proc/<pid>/status (VmHWM). Also checks the stored package byte for byte.
//
// Build optimised without sanitizers and run by hand (docs/host.md).
#include <cstdio>
#include <fstream>
#include <string>

#include "testing/process_usage.h"
#include "webui_fixture.h"

namespace {

constexpr std::size_t kUploadBytes = std::size_t{200} << 20;
constexpr std::size_t kChunk = 1u << 20;
constexpr const char* kBoundary = "----QuillonUploadBoundary7f3a";

char byte_at(std::size_t i) { return static_cast<char>((i * 131 + 1) ^ (i >> 9)); }

long peak_rss_kib(pid_t pid) {
    const auto kib = testing_support::status_kib(pid, "VmHWM");
    return kib ? static_cast<long>(*kib) : -1;
}

bool stored_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string chunk(kChunk, '\0');
    std::size_t at = 0;
    while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
        for (std::streamsize i = 0; i < in.gcount(); ++i)
            if (chunk[static_cast<std::size_t>(i)] != byte_at(at + static_cast<std::size_t>(i)))
                return false;
        at += static_cast<std::size_t>(in.gcount());
    }
    return at == kUploadBytes;
}

}  // namespace

int main() {
    using namespace webui_test;
    WebUi ui;
    ui.root().write("/etc/quillon-default-passwd", cheap_hash("bench-pass"));
    ui.start();
    Client client(ui.port());
    if (!client.login("bench-pass")) {
        std::fprintf(stderr, "cannot log in\n");
        return 1;
    }
    const long before = peak_rss_kib(ui.process().pid());

    const std::string head =
        std::string("--") + kBoundary +
        "\r\nContent-Disposition: form-data; name=\"button\"\r\n\r\nupdate\r\n"
        "--" +
        kBoundary +
        "\r\nContent-Disposition: form-data; name=\"update_file\"; "
        "filename=\"big.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    const std::string tail = std::string("\r\n--") + kBoundary + "--\r\n";
    const std::size_t total = head.size() + kUploadBytes + tail.size();
    std::string chunk;
    httplib::Client http("127.0.0.1", ui.port());
    http.set_read_timeout(std::chrono::seconds(600));
    http.set_write_timeout(std::chrono::seconds(600));
    const std::string host = "127.0.0.1:" + std::to_string(ui.port());
    const httplib::Headers headers = {{"Host", host},
                                      {"Origin", "http://" + host},
                                      {"Cookie", "QuillonSession=" + client.session()}};
    auto r = http.Post(
        "/settings", headers, total,
        [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
            chunk.clear();
            for (std::size_t i = offset; i < offset + std::min(length, kChunk); ++i) {
                if (i < head.size()) {
                    chunk.push_back(head[i]);
                } else if (i < head.size() + kUploadBytes) {
                    chunk.push_back(byte_at(i - head.size()));
                } else {
                    chunk.push_back(tail[i - head.size() - kUploadBytes]);
                }
            }
            return sink.write(chunk.data(), chunk.size());
        },
        std::string("multipart/form-data; boundary=") + kBoundary);
    const long after = peak_rss_kib(ui.process().pid());
    const bool stored = r && r->status == 302 && stored_whole(ui.root().path("/tmp/big.bin"));

    std::printf("upload_bytes %zu\n", kUploadBytes);
    std::printf("peak_rss_before_kib %ld\n", before);
    std::printf("peak_rss_after_kib %ld\n", after);
    std::printf("peak_growth_per_upload_byte %.3f\n",
                static_cast<double>(after - before) * 1024.0 / static_cast<double>(kUploadBytes));
    std::printf("stored_byte_for_byte %s\n", stored ? "yes" : "no");
    return stored ? 0 : 1;
}
