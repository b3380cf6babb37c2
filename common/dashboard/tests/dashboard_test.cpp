/*
 * Checks the format table, the FIFO messages and the status file against a temporary root, so the
 * system paths in the calls land in a scratch directory. The pipe tests send through a real FIFO,
 * a socket, a plain file or a symbolic link and look at what arrives or stays behind. The exit
 * flag is what frees a send that has no reader, so tests that could wait set it from another
 * thread or before the call. The status file tests fill the receiver by hand, write, and compare
 * the bytes on disk.
 */
#include "dashboard/dashboard.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <future>
#include <limits>
#include <thread>

#include "NdiReceiver.h"
#include "flat_json.h"
#include "testing/fifo_reader.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using testing_support::FifoReader;
using testing_support::TempRoot;

TEST(DashboardFormatText, NamesEveryFormatCodeAndNothingElse) {
    const std::pair<int, const char*> cases[] = {
        {1, "1080p23.97"},  {2, "1080p24"},     {3, "1080p25"},     {4, "1080p29.97"},
        {5, "1080p30"},     {6, "720p50"},      {7, "720p59.94"},   {8, "720p60"},
        {19, "1080i50"},    {20, "1080i59.94"}, {21, "1080i60"},    {41, "1080p50"},
        {42, "1080p59.94"}, {43, "1080p60"},    {49, "2160p23.97"}, {50, "2160p24"},
        {51, "2160p25"},    {52, "2160p29.97"}, {53, "2160p30"},
    };
    for (const auto& [code, text] : cases) EXPECT_EQ(dashboard::format_text(code), text) << code;
    // These codes lie around the edges of the runs. 9, 22 and 44 hit an empty rate slot (44 is
    // index 3 of the run starting at 41), while 54 is index 5, past the end of the last run. The
    // smallest int would overflow if it were subtracted before being compared.
    for (int code : {0, -1, -5, 9, 18, 22, 40, 44, 48, 54, 1000, std::numeric_limits<int>::min(),
                     std::numeric_limits<int>::max()})
        EXPECT_EQ(dashboard::format_text(code), "VIDEO FORMAT INVALIDINPUT") << code;
}

// The suffix goes at the end of each key: "1" makes the resolution prefix {"vid_res1":" and so on.
Decode_info format_holder(const char* suffix) {
    const std::string s = suffix;
    return {dashboard::message_prefix("dashboard_vid_input" + s),
            dashboard::message_prefix("vid_res" + s),
            dashboard::message_prefix("vid_fr" + s),
            dashboard::message_prefix("vid_sra" + s),
            dashboard::message_prefix("aud_ch" + s),
            dashboard::message_prefix("aud_sr" + s)};
}

// Replaces the text instead of appending to it, under the same lock the senders take to read it.
void set_text(NdiReceiver& rx, std::ostringstream NdiReceiver::*text, const std::string& value) {
    std::lock_guard lock(rx.m_mtxStatus);
    (rx.*text).str(value);
}

class DashboardPipe : public ::testing::Test {
  protected:
    // The place under the temporary root where the pipe's system path ends up.
    std::string fifo() const { return root.path(dashboard::kPipePath); }

    TempRoot root;
    // Declared before the pipe, which keeps a reference to it, so the flag also outlives the pipe.
    std::atomic<bool> exit_flag{false};
    dashboard::pipe out{dashboard::kPipePath, exit_flag};
    NdiReceiver rx;
};

TEST_F(DashboardPipe, EachMessageIsOneWriteCycleOfExactlyItsBytes) {
    // The reader comes before the first send: with nothing at the path, that send would create a
    // plain file instead.
    FifoReader reader(fifo());
    set_text(rx, &NdiReceiver::Vidres, "1280x720");
    set_text(rx, &NdiReceiver::Vidfr, "59.94");
    set_text(rx, &NdiReceiver::Vidsra, "4:2:2");
    dashboard::send_format_messages(out, 7, format_holder("1"), rx);
    // The messages go out in order, so once the last one is here the other five are too.
    ASSERT_GE(reader.wait_for(R"({"aud_sr1":"48k"})", 5s), 0);
    const std::vector<std::string> expected = {
        R"({"dashboard_vid_input1":"Decode:720p59.94"})",
        R"({"vid_res1":"1280x720"})",
        R"({"vid_fr1":"59.94"})",
        R"({"vid_sra1":"4:2:2"})",
        R"({"aud_ch1":"2"})",
        R"({"aud_sr1":"48k"})",
    };
    EXPECT_EQ(reader.cycles(), expected);
}

TEST_F(DashboardPipe, ValuesFromTheNetworkStayInsideTheirString) {
    FifoReader reader(fifo());
    // Unescaped, this text would close its string and add a member named x; the newline and the
    // backslash would break the JSON as well.
    set_text(rx, &NdiReceiver::Contstat, "Cam \"1\"\",\"x\":\"\n\\");
    // An empty text is still sent, as a message with an empty value.
    set_text(rx, &NdiReceiver::Avbr, "");
    dashboard::send_connection_messages(
        out, {dashboard::message_prefix("cp2"), dashboard::message_prefix("avbr")}, rx);
    ASSERT_GE(reader.wait_for(R"({"avbr":""})", 5s), 0);
    const auto cycles = reader.cycles();
    ASSERT_EQ(cycles.size(), 2u);
    EXPECT_EQ(cycles[0], R"({"cp2":"Cam \"1\"\",\"x\":\"\n\\"})");
    const auto parsed = parse_flat_json_object(cycles[0]);
    ASSERT_TRUE(parsed);
    // One member means the quoted text in the value did not become a second one.
    ASSERT_EQ(parsed->size(), 1u);
    EXPECT_EQ((*parsed)[0].second, "Cam \"1\"\",\"x\":\"\n\\");
}

// Without a reader a message waits, but only until the program stops; then
// the rest of a sequence, pauses included, passes at once.
TEST_F(DashboardPipe, WaitForAReaderEndsWithTheExitFlag) {
    // A FIFO that nobody reads: the non-blocking open fails with ENXIO and is retried every 20 ms.
    ASSERT_EQ(mkfifo(fifo().c_str(), 0666), 0);
    std::thread stopper([&] {
        std::this_thread::sleep_for(300ms);
        exit_flag = true;
    });
    const auto start = std::chrono::steady_clock::now();
    dashboard::send_format_messages(out, 5, format_holder("1"), rx);
    dashboard::send_connection_messages(
        out, {dashboard::message_prefix("cp2"), dashboard::message_prefix("avbr")}, rx);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    // The lower bound shows that the first message really waited. The upper one shows that the
    // pauses were cut short, since in full they take 5 x 500 + 200 + 500 = 3200 ms.
    EXPECT_GE(took, 300ms);
    EXPECT_LT(took, 2s);
    struct stat st {};
    // The FIFO is still there and was not replaced by a plain file.
    ASSERT_EQ(stat(fifo().c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The pauses belong to the protocol: the dashboard's reader takes the messages
// at that pace. Sleeps are never shorter than asked, so only lower bounds.
TEST_F(DashboardPipe, SequencesTakeTheirPauses) {
    FifoReader reader(fifo());
    auto start = std::chrono::steady_clock::now();
    dashboard::send_format_messages(out, 5, format_holder("1"), rx);
    // Five pauses of 500 ms between six messages; there is none after the last.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 2500ms);
    start = std::chrono::steady_clock::now();
    dashboard::send_connection_messages(
        out, {dashboard::message_prefix("cp2"), dashboard::message_prefix("avbr")}, rx);
    // 200 ms after the first message and 500 ms after the second.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms);
    EXPECT_GE(reader.wait_for(R"({"avbr":""})", 5s), 0);
}

// Only a FIFO waits for its reader: a socket at the path refuses the open the
// same way, but nothing will ever read the message there.
TEST_F(DashboardPipe, ASocketAtThePathLosesTheMessageWithoutWaiting) {
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less, because the copy below also needs room for the terminating zero.
    ASSERT_LT(fifo().size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, fifo().c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Sent from another thread, so a send that waits shows up as a timeout and does not hang the
    // test.
    auto sent = std::async(std::launch::async, [&] {
        out.send(dashboard::message_prefix("cp2"), "lost");
        out.send(dashboard::message_prefix("cp2"), "lost too");
    });
    const bool returned = sent.wait_for(5s) == std::future_status::ready;
    exit_flag = true;  // lets a waiting send end, so that the test does
    sent.wait();
    close(sock);
    // Recorded before the flag was set, so a send that only the flag released still fails here.
    EXPECT_TRUE(returned);
}

TEST_F(DashboardPipe, ReaderArrivingLateGetsTheMessage) {
    ASSERT_EQ(mkfifo(fifo().c_str(), 0666), 0);
    // Filled in by the other thread, and read here only after the join.
    std::unique_ptr<FifoReader> reader;
    std::thread late([&] {
        std::this_thread::sleep_for(300ms);
        reader = std::make_unique<FifoReader>(fifo());
    });
    // The exit flag stays down, so this send keeps retrying for the 300 ms until the reader opens
    // the FIFO.
    out.send(dashboard::message_prefix("cp4"), "NDI SOURCE STATUS: Connected");
    late.join();
    EXPECT_GE(reader->wait_for(R"({"cp4":"NDI SOURCE STATUS: Connected"})", 2s), 0);
}

TEST_F(DashboardPipe, WithoutAFifoAPlainFileHoldsTheLastMessage) {
    out.send(dashboard::message_prefix("cp2"), "a much longer first connection text");
    // Shorter than the first message, so without the truncation the tail of the old text would
    // remain after it.
    out.send(dashboard::message_prefix("cp2"), "short");
    EXPECT_EQ(root.read(dashboard::kPipePath), R"({"cp2":"short"})");
}

TEST_F(DashboardPipe, NeverWritesThroughASymbolicLink) {
    root.write("/etc/precious", "keep");
    std::filesystem::create_symlink(root.path("/etc/precious"), fifo());
    // The open does not follow the link and fails with an error other than ENXIO, so the send
    // gives up without waiting or touching the target.
    out.send(dashboard::message_prefix("cp2"), "x");
    EXPECT_EQ(root.read("/etc/precious"), "keep");
}

TEST_F(DashboardPipe, AReaderThatLeavesDoesNotStopTheWriter) {
    // The program ignores SIGPIPE; so does this test process, as the writer.
    signal(SIGPIPE, SIG_IGN);
    {
        // The reader leaves at the end of this block, after its message has arrived.
        FifoReader reader(fifo());
        out.send(dashboard::message_prefix("cp2"), "first");
        ASSERT_GE(reader.wait_for(R"({"cp2":"first"})", 2s), 0);
    }
    exit_flag = true;  // no reader now: dropped at once
    out.send(dashboard::message_prefix("cp2"), "dropped");
    // Lowered again so that the next send may wait for the new reader.
    exit_flag = false;
    FifoReader again(fifo());
    out.send(dashboard::message_prefix("cp2"), "second");
    EXPECT_GE(again.wait_for(R"({"cp2":"second"})", 2s), 0);
    // The dropped message is gone for good and does not turn up late.
    EXPECT_EQ(again.messages(), std::vector<std::string>{R"({"cp2":"second"})"});
}

class DashboardStatusFile : public ::testing::Test {
  protected:
    void SetUp() override {
        std::lock_guard lock(rx.m_mtxStatus);
        rx.Contstat << "NDI SOURCE STATUS: Connected";
        rx.Vidres << "1920x1080";
        rx.Vidfr << "30";
        // Set although the status file has no member for it, so the exact comparisons also show
        // that it stays out.
        rx.Vidsra << "4:2:2";
        rx.Audch << "2";
        rx.Audsr << "48000";
        rx.Avbr << "95 Mbps";
        rx.m_sMainSrcName = "HOST (Main \"A\")";
        rx.m_sMainSrcIp = "127.0.0.1:5961";
        // The length is given because a plain literal would end at the zero: 13 characters of
        // name, the zero and 4 of junk make 18. Only the 13 may reach the file.
        rx.m_sSecSrcName = std::string("HOST (Backup)\0junk", 18);
        rx.m_sSecSrcIp = "127.0.0.7:5962";
    }

    TempRoot root;
    NdiReceiver rx;
};

TEST_F(DashboardStatusFile, CarriesTheRunningSourceAndValidJson) {
    // The flag changes the name and the address alone; the other six members are the same in both
    // cases.
    const struct {
        bool secondary;
        const char* text;
    } cases[] = {
        {false,
         R"j({"con_stat":"NDI SOURCE STATUS: Connected","src_name":"HOST (Main \"A\")",)j"
         R"j("src_ip":"127.0.0.1:5961","video_rez":"1920x1080","video_fr":"30","audio_ch":"2",)j"
         R"j("audio_sr":"48000","bitrate":"95 Mbps"})j"},
        {true,
         R"j({"con_stat":"NDI SOURCE STATUS: Connected","src_name":"HOST (Backup)",)j"
         R"j("src_ip":"127.0.0.7:5962","video_rez":"1920x1080","video_fr":"30","audio_ch":"2",)j"
         R"j("audio_sr":"48000","bitrate":"95 Mbps"})j"},
    };
    for (const auto& c : cases) {
        rx.m_bRunningSecSource = c.secondary;
        dashboard::write_status_file("/etc/quillon-dec1-status.json", rx);
        const std::string text = root.read("/etc/quillon-dec1-status.json");
        // The exact comparison also fixes the order of the members.
        EXPECT_EQ(text, c.text);
        const auto parsed = parse_flat_json_object(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(parsed->size(), 8u);
    }
}

// A reader that has the old file open (here: a second name for it) keeps the
// old bytes whole; a file truncated and rewritten in place would change under it.
TEST_F(DashboardStatusFile, ReplacesALongerFileWholeAndLeavesNoTemporary) {
    root.write("/etc/quillon-dec2-status.json", std::string(5000, 'x'));
    // A hard link shares the old file's content, so it shows whether that content was overwritten
    // or a new file took over the name.
    ASSERT_EQ(link(root.path("/etc/quillon-dec2-status.json").c_str(),
                   root.path("/tmp/old-status.json").c_str()),
              0);
    {
        std::lock_guard lock(rx.m_mtxStatus);
        for (auto* text : {&rx.Contstat, &rx.Vidres, &rx.Vidfr, &rx.Audch, &rx.Audsr, &rx.Avbr})
            text->str("");
        rx.m_sMainSrcName.clear();
        rx.m_sMainSrcIp.clear();
    }
    dashboard::write_status_file("/etc/quillon-dec2-status.json", rx);
    // Empty texts keep their members, so the object has all eight keys whatever the receiver
    // knows.
    EXPECT_EQ(root.read("/etc/quillon-dec2-status.json"),
              R"({"con_stat":"","src_name":"","src_ip":"","video_rez":"","video_fr":"",)"
              R"("audio_ch":"","audio_sr":"","bitrate":""})");
    EXPECT_EQ(root.read("/tmp/old-status.json"), std::string(5000, 'x'));
    // The second name lies in /tmp, so a count above one here would mean a leftover temporary
    // file.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root.path("/etc")))
        files += entry.is_regular_file() ? 1 : 0;
    EXPECT_EQ(files, 1u);
}

TEST_F(DashboardStatusFile, AFileThatCannotBeWrittenIsReportedOnceUntilItCanBe) {
    const std::string file = root.path("/etc/quillon-dec1-status.json");
    // A directory at the path makes the write fail until it is removed.
    std::filesystem::create_directory(file);
    testing::internal::CaptureStdout();
    for (int pass = 0; pass < 3; ++pass)
        dashboard::write_status_file("/etc/quillon-dec1-status.json", rx);
    std::filesystem::remove(file);
    // This write succeeds and clears the remembered failure, so the next one is reported again.
    dashboard::write_status_file("/etc/quillon-dec1-status.json", rx);
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    dashboard::write_status_file("/etc/quillon-dec1-status.json", rx);
    const std::string line =
        "Status file /etc/quillon-dec1-status.json not written: " + file + ": not a regular file\n";
    // Four failed writes give two lines, one for the first three and one for the failure after the
    // success. Each line names the path as it was passed, then the resolved one inside the error
    // text.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line + line);
}

}  // namespace
