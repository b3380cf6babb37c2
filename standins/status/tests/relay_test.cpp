// ws-relay as a program: messages written into its FIFO reach websocket
// clients, with its bounds and its command line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "testing/child_process.h"
#include "testing/eventually.h"
#include "testing/temp_root.h"
#include "ws_client.h"

namespace {

using namespace std::chrono_literals;
using testing_support::ChildProcess;
using Messages = std::vector<std::string>;

// Generous: many programs run at once under the sanitizers.
constexpr auto kWait = 60s;

// A port nobody listens on now, and a socket holding one that is taken.
class Port {
  public:
    explicit Port(bool hold) {
        // Binding to port 0 lets the kernel choose a free port, and getsockname then tells which
        // one it chose. The address is INADDR_ANY, so the port is free, or taken, on every
        // interface and not just on the loopback one.
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        socklen_t size = sizeof a;
        bind(fd_, reinterpret_cast<sockaddr*>(&a), size);
        // A held socket stays bound and listening until the object goes, so a relay told to use
        // its port finds it taken.
        if (hold) listen(fd_, 1);
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
        number_ = ntohs(a.sin_port);
        // The number outlives the socket; -1 tells the destructor that there is nothing left to
        // close.
        if (!hold) close(fd_), fd_ = -1;
    }
    ~Port() {
        if (fd_ >= 0) close(fd_);
    }
    int number() const { return number_; }

  private:
    int fd_ = -1;
    int number_ = 0;
};

class WsRelay : public ::testing::Test {
  protected:
    void SetUp() override {
        relay = std::make_unique<ChildProcess>(std::vector<std::string>{
            testing_support::built_program("standins/status/ws-relay"), "--port",
            std::to_string(port.number()), "--fifo", fifo, "--listen", "127.0.0.1"});
        // Waits for the relay to name its port, so that the first client does not race the relay's
        // start.
        ASSERT_TRUE(relay->wait_for("on port " + std::to_string(port.number()), kWait))
            << relay->output();
    }

    // One writer: open (waiting while the relay reopens the FIFO), write, close.
    void send(const std::string& message) {
        int fd = -1;
        const auto deadline = std::chrono::steady_clock::now() + kWait;
        // With O_NONBLOCK, opening a FIFO for writing fails while nobody has it open for reading,
        // where a plain open would block with no time limit. So the open is tried every 10 ms
        // until the deadline.
        while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(10ms);
        ASSERT_GE(fd, 0) << "the relay never opened its FIFO";
        // Clears O_NONBLOCK again: a blocking write waits for room in the pipe, so even the
        // 65536-byte message is written whole rather than in part.
        fcntl(fd, F_SETFL, 0);
        ASSERT_EQ(write(fd, message.data(), message.size()), static_cast<ssize_t>(message.size()));
        close(fd);
    }

    std::unique_ptr<WsClient> client() {
        auto c = std::make_unique<WsClient>(port.number());
        // An ASSERT cannot be used in a function that returns a value, so a failed connection is
        // recorded here and the test goes on.
        EXPECT_EQ(c->wait_connected(kWait), WsClient::state::open);
        return c;
    }

    testing_support::TempRoot root;
    Port port{false};
    // Built from root, which must therefore be declared before it. Members are destroyed in
    // reverse order, so relay goes before the directory that holds its FIFO.
    const std::string fifo = root.path("/tmp/quillon-dashboard-pipe");
    std::unique_ptr<ChildProcess> relay;
};

TEST_F(WsRelay, EveryWritersMessageReachesEveryClient) {
    auto first = client();
    auto second = client();
    const std::string kilobytes(65536, 'k');  // the longest message relayed
    // The \xff byte must come back as U+FFFD. A "}{" inside a string is no boundary, and since
    // {oops} is not JSON, the last text stays whole although its second half would parse.
    const struct {
        std::string written;
        Messages relayed;
    } cases[] = {
        {R"({"vid_res":"1920x1080"})", {R"({"vid_res":"1920x1080"})"}},
        {"plain text, no line break", {"plain text, no line break"}},
        {"{\"cp2\":\"bad \xff byte\"}", {"{\"cp2\":\"bad \xef\xbf\xbd byte\"}"}},
        {kilobytes, {kilobytes}},
        // Two writers in one read: split where one object ends, and only there.
        {R"({"aud_sr":"48k"}{"dashboard_vid_input2":"Decode:1080p30"})",
         {R"({"aud_sr":"48k"})", R"({"dashboard_vid_input2":"Decode:1080p30"})"}},
        {R"({"cp2":"a}{\"b"})", {R"({"cp2":"a}{\"b"})"}},
        {R"({oops}{"b":"1"})", {R"({oops}{"b":"1"})"}},
    };
    Messages expected;
    for (const auto& c : cases) {
        send(c.written);
        // Only the count is checked here; the contents are compared at the end. The seven cases
        // make eight messages, because one of them is split in two.
        expected.insert(expected.end(), c.relayed.begin(), c.relayed.end());
        // Each message is its own open-write-close: wait until it was taken.
        ASSERT_EQ(first->wait_for(expected.size(), kWait).size(), expected.size());
    }
    send("");  // a writer that writes nothing sends nothing
    send("last");
    expected.push_back("last");
    // Asking for one message more than expected makes this wait the full 2 s, so a stray extra
    // message, such as one from the empty writer, would show up.
    EXPECT_EQ(first->wait_for(expected.size() + 1, 2s), expected);
    EXPECT_EQ(second->wait_for(expected.size(), kWait), expected);
}

TEST_F(WsRelay, LateClientFirstGetsTheLatestMessageOfEachKey) {
    auto early = client();
    const Messages sent = {R"({"vid_res":"1920x1080"})", R"({"cp2":"Connect to Main"})",
                           "progress 10", R"({"vid_res":"1280x720"})", "progress 20"};
    for (size_t i = 0; i < sent.size(); ++i) {
        // Waiting for each message on the early client makes sure the relay has stored all five
        // before the late client connects.
        send(sent[i]);
        ASSERT_EQ(early->wait_for(i + 1, kWait).size(), i + 1);
    }
    auto late = client();
    // The order is that of the keys: plain text has the empty key and comes first, then "cp2\n",
    // then "vid_res\n". "progress 10" and the 1920x1080 message were replaced by later ones with
    // the same key.
    const Messages replayed = {"progress 20", R"({"cp2":"Connect to Main"})",
                               R"({"vid_res":"1280x720"})"};
    EXPECT_EQ(late->wait_for(replayed.size() + 1, 2s), replayed);
    send(R"({"avbr":"5 Mbps"})");
    Messages expected = replayed;
    expected.push_back(R"({"avbr":"5 Mbps"})");
    EXPECT_EQ(late->wait_for(expected.size(), kWait), expected);
}

TEST_F(WsRelay, OverlongMessageIsDroppedOnce) {
    auto c = client();
    // One byte over the limit; the test above relays exactly 65536.
    send(std::string(65537, 'x'));
    ASSERT_TRUE(relay->wait_for("ws-relay: dropped a message longer than 65536 bytes\n", kWait))
        << relay->output();
    send("after");
    // Waits 2 s for a second message that must not come: no piece of the long one may reach the
    // client.
    EXPECT_EQ(c->wait_for(2, 2s), Messages{"after"});
}

TEST_F(WsRelay, RefusesClientsOverItsLimit) {
    std::vector<std::unique_ptr<WsClient>> clients;
    // As many as RelayServer::kMaxClients; the next one is turned away during the handshake, which
    // the client sees as refused.
    for (int i = 0; i < 32; ++i) clients.push_back(client());
    WsClient one_more(port.number());
    EXPECT_EQ(one_more.wait_connected(kWait), WsClient::state::refused);
    clients.pop_back();
    // The place is free again once the relay has seen the close.
    EXPECT_TRUE(testing_support::eventually(
        [&] { return WsClient(port.number()).wait_connected(kWait) == WsClient::state::open; },
        kWait));
}

TEST_F(WsRelay, StopsOnSigtermAndSigint) {
    for (int sig : {SIGTERM, SIGINT}) {
        // The first round uses the relay the fixture started. The second finds none and starts
        // another on the same port and FIFO path.
        if (!relay) SetUp();
        relay->signal(sig);
        const auto status = relay->wait_exit(kWait);
        // A process killed by the signal itself would fail WIFEXITED; the relay has to catch the
        // signal and return 0.
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0)
            << sig << relay->output();
        EXPECT_NE(relay->output().find("ws-relay: stopped\n"), std::string::npos);
        relay.reset();
    }
}

TEST(WsRelayStart, RefusesWhatItCannotServe) {
    testing_support::TempRoot root;
    root.write("/tmp/plain-file", "not a FIFO");
    // Lives until the end of the test, so its port is still taken when the last case runs.
    Port taken(true);
    const std::string free_port = std::to_string(Port(false).number());
    // Status 2 stands for a wrong command line, 1 for a port or FIFO that cannot be had. 65536 is
    // one above the highest port, and "80x" shows that a number with trailing text is refused.
    const struct {
        std::vector<std::string> args;
        int status;
        const char* printed;
    } cases[] = {
        {{}, 2, "usage: ws-relay --port PORT --fifo PATH"},
        {{"--port", free_port}, 2, "usage:"},
        {{"--port", "0", "--fifo", root.path("/tmp/f")}, 2, "usage:"},
        {{"--port", "65536", "--fifo", root.path("/tmp/f")}, 2, "usage:"},
        {{"--port", "80x", "--fifo", root.path("/tmp/f")}, 2, "usage:"},
        {{"--port", free_port, "--fifo", root.path("/tmp/f"), "--bogus", "1"}, 2, "usage:"},
        {{"--port", free_port, "--fifo", root.path("/tmp/plain-file")},
         1,
         "plain-file exists and is not a FIFO"},
        {{"--port", free_port, "--fifo", root.path("/no/such/dir/f")}, 1, "cannot make the FIFO"},
        {{"--port", std::to_string(taken.number()), "--fifo", root.path("/tmp/f")},
         1,
         "cannot listen on port"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv = {
            testing_support::built_program("standins/status/ws-relay")};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        ChildProcess relay(argv);
        const auto status = relay.wait_exit(kWait);
        ASSERT_TRUE(status && WIFEXITED(*status)) << relay.output();
        EXPECT_EQ(WEXITSTATUS(*status), c.status) << relay.output();
        // Only a part of the output is looked for, so the cases need not repeat the temporary
        // paths in full.
        EXPECT_NE(relay.output().find(c.printed), std::string::npos) << relay.output();
    }
}

}  // namespace
