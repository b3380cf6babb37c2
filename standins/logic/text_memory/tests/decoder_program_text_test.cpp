// vandor-decode-app run on a root of its own: once both decoders are mapped,
// text-memory-png draws from the trace what each decoder's text memory holds,
// which must be the firmware version, host name and address in the font's
// glyphs.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "testing/child_process.h"
#include "testing/temp_root.h"
#include "testing/text_cells.h"
#include "text_memory/text_memory.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;

// The address the program found for eth0, as it printed it; empty for none.
std::string printed_address(const std::string& out) {
    const std::string marker = "Local IP : ";
    const size_t at = out.find(marker);
    if (at == std::string::npos) return "";
    const size_t start = at + marker.size();
    return out.substr(start, out.find('\n', start) - start);
}

TEST(DecoderProgramText, BothOutputsHoldFirmwareHostNameAndAddress) {
    testing_support::TempRoot root;
    root.write("/etc/hostname", "quillon-decoder\n");
    root.write("/etc/quillon-firmware-version", "old-line\n1.4.2-rc1\n");

    ChildProcess app({testing_support::built_program("dual/app/vandor-decode-app")},
                     {{"PATH", std::string(QUILLON_STANDIN_BIN) + ":" + std::getenv("PATH")}});
    const auto first = app.wait_for("start_decode\n", 60s);
    ASSERT_TRUE(first) << app.output();
    ASSERT_TRUE(app.wait_for("start_decode\n", 60s, *first)) << app.output();
    app.signal(SIGINT);
    const auto status = app.wait_exit(30s);
    ASSERT_TRUE(status && WIFEXITED(*status)) << app.output();

    const testing_support::TextWords expected = testing_support::expected_text_words(
        "1.4.2-rc1\n", "quillon-decoder\n", printed_address(app.output()));
    for (const char* decoder : {"1", "2"}) {
        SCOPED_TRACE(std::string("decoder ") + decoder);
        const std::string png = root.path(std::string("/tmp/text") + decoder + ".png");
        ChildProcess tool(
            {testing_support::built_program("standins/logic/text_memory/text-memory-png"),
             "--decoder", decoder, png});
        const auto tool_status = tool.wait_exit(30s);
        ASSERT_TRUE(tool_status && WIFEXITED(*tool_status) && WEXITSTATUS(*tool_status) == 0)
            << tool.output();
        ASSERT_TRUE(root.exists(std::string("/tmp/text") + decoder + ".png"));

        const text_memory::TextMemory memory =
            text_memory::rebuild_text_memory(decoder[0] == '1' ? 0x43CB0000 : 0x43C30000);
        for (unsigned a = 0; a < expected.size(); ++a) {
            ASSERT_EQ(memory.word(a), expected[a]) << "word " << a;
        }
    }
}

}  // namespace
