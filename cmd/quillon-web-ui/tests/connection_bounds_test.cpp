// Tests of the server's bounds on connections, taken apart from the server:
// which connection gives way to a new client, how long a body may take and
// the pace it must keep.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "server/body_pace.h"
#include "server/client_slots.h"
#include "server/http_limits.h"

using namespace webui;
using namespace std::chrono_literals;
namespace limits = webui::http_limits;
using Phase = ClientSlots::Phase;

namespace {

// The server's end of a connection, handed to the slots, and the client's
// end, which sees when the server's end is shut down.
class Connection {
  public:
    Connection() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends_); }
    ~Connection() {
        close(ends_[0]);
        close(ends_[1]);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    int server_end() const { return ends_[0]; }
    bool shut_down() const {
        char byte;
        const ssize_t n = recv(ends_[1], &byte, 1, MSG_DONTWAIT);
        return n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
    }

  private:
    int ends_[2] = {-1, -1};
};

// Connections taken in order, each from its address and put in its phase.
struct Held {
    const char* address;
    Phase phase;
};

class Slots {
  public:
    Slots(std::size_t total, std::size_t per_client, const std::vector<Held>& held)
        : slots(total, per_client) {
        for (const Held& h : held) EXPECT_TRUE(take(h.address, h.phase));
    }
    // A new connection from address, put in phase; false when it was refused.
    bool take(const std::string& address, Phase phase = Phase::waiting) {
        connections.push_back(std::make_unique<Connection>());
        const auto id = slots.take(address, connections.back()->server_end());
        if (!id) return false;
        ids.push_back(*id);
        slots.set_phase(*id, phase);
        return true;
    }
    // The indices, in order of taking, of the connections shut down so far.
    std::vector<std::size_t> shut_down() const {
        std::vector<std::size_t> which;
        for (std::size_t i = 0; i < connections.size(); ++i)
            if (connections[i]->shut_down()) which.push_back(i);
        return which;
    }

    ClientSlots slots;
    std::vector<std::unique_ptr<Connection>> connections;
    std::vector<ClientSlots::Id> ids;  // of the connections taken
};

using Indices = std::vector<std::size_t>;

}  // namespace

TEST(ClientSlots, TheClientHoldingTheMostGivesWayFirst) {
    // Room for six, four each: .2 holds one, .3 three, .4 two, all waiting
    // for a head; .3's first has just begun to wait again after an answer.
    Slots s(6, 4,
            {{"10.0.0.2", Phase::waiting},
             {"10.0.0.3", Phase::waiting},
             {"10.0.0.3", Phase::waiting},
             {"10.0.0.3", Phase::waiting},
             {"10.0.0.4", Phase::waiting},
             {"10.0.0.4", Phase::waiting}});
    s.slots.set_phase(s.ids[1], Phase::busy);
    s.slots.set_phase(s.ids[1], Phase::waiting);
    ASSERT_TRUE(s.take("10.0.0.5", Phase::busy));
    EXPECT_EQ(s.shut_down(), Indices{2}) << "the longest waiting of the client holding the most";
    // .3 and .4 now hold two each: the longest waiting of them gives way.
    ASSERT_TRUE(s.take("10.0.0.6", Phase::busy));
    EXPECT_EQ(s.shut_down(), (Indices{2, 3}));
}

TEST(ClientSlots, AClientAtItsShareGivesWayItself) {
    Slots s(8, 2, {{"10.0.0.2", Phase::busy}, {"10.0.0.3", Phase::waiting}});
    ASSERT_TRUE(s.take("10.0.0.2", Phase::body_without_session));
    // Beyond its share: its own body gives way, not another client's head.
    ASSERT_TRUE(s.take("10.0.0.2", Phase::busy));
    EXPECT_EQ(s.shut_down(), Indices{2});
    // With nothing of its own that may give way it is refused.
    EXPECT_FALSE(s.take("10.0.0.2"));
    EXPECT_EQ(s.shut_down(), Indices{2});
}

TEST(ClientSlots, HeadsGiveWayBeforeBodiesAndLoggedInBodiesLast) {
    // A full server, each connection from its own address; every new client
    // becomes busy at once, so only the held connections can give way.
    Slots s(4, 4,
            {{"10.0.0.2", Phase::body_in_session},
             {"10.0.0.3", Phase::body_without_session},
             {"10.0.0.4", Phase::waiting},
             {"10.0.0.5", Phase::busy}});
    const struct {
        const char* what;
        Indices shut_down;
    } steps[] = {
        {"a connection waiting for its head goes first", {2}},
        {"then a body without a session", {1, 2}},
        {"then a logged-in client's body", {0, 1, 2}},
    };
    int client = 10;
    for (const auto& step : steps) {
        ASSERT_TRUE(s.take("10.0.0." + std::to_string(client++), Phase::busy)) << step.what;
        EXPECT_EQ(s.shut_down(), step.shut_down) << step.what;
    }
    EXPECT_FALSE(s.take("10.0.0.20")) << "busy connections never give way";
    EXPECT_EQ(s.shut_down(), (Indices{0, 1, 2}));
}

TEST(ClientSlots, ANewClientSendingItsHeadOutlastsAHostileOnesBodies) {
    // One address holds three places with login forms that never end; a new
    // client has just connected. The hostile address opens another.
    Slots s(4, 4,
            {{"10.0.0.2", Phase::body_without_session},
             {"10.0.0.2", Phase::body_without_session},
             {"10.0.0.2", Phase::body_without_session},
             {"10.0.0.9", Phase::waiting}});
    ASSERT_TRUE(s.take("10.0.0.2", Phase::body_without_session));
    EXPECT_EQ(s.shut_down(), Indices{0});
}

TEST(BodyTime, ALargerDeclaredLengthEarnsMoreTime) {
    const struct {
        std::size_t length;
        std::chrono::seconds at_least;
    } cases[] = {
        {0, limits::kBodyGraceTime},
        {64 * 1024, limits::kBodyGraceTime + 1s},
        // An update package of 100 MiB over a link of 2 Mbit/s (250 kB/s).
        {std::size_t{100} << 20, std::chrono::seconds((std::size_t{100} << 20) / 250'000)},
    };
    for (const auto& c : cases) EXPECT_GE(limits::body_time(c.length), c.at_least) << c.length;
    EXPECT_LT(limits::body_time(64 * 1024), 30s) << "a form body has no more than a moment";
}

TEST(BodyPace, ABodyThatStopsOrCrawlsIsCutAndOneThatKeepsUpIsNot) {
    // Seconds of a steady pace until the body falls behind; 0 when it keeps
    // up for an hour. Each second the server waits, then a second's bytes
    // come; the figures are good to a second.
    const auto seconds_until_cut = [](std::size_t bytes_per_second) {
        BodyPace pace;
        for (int second = 1; second <= 3600; ++second) {
            pace.waited(1s);
            if (pace.allowance() == BodyPace::Duration::zero()) return second;
            pace.received(bytes_per_second);
        }
        return 0;
    };
    const struct {
        const char* what;
        std::size_t bytes_per_second;
        int cut_after;
    } cases[] = {
        {"nothing after the head", 0, static_cast<int>(limits::kBodyPaceStart.count())},
        {"a hundred bytes a second", 100, static_cast<int>(limits::kBodyPaceStart.count())},
        {"half the pace", limits::kBodyPaceBytesPerSecond / 2,
         2 * static_cast<int>(limits::kBodyPaceStart.count())},
        {"the pace itself", limits::kBodyPaceBytesPerSecond, 0},
        {"a slow LAN link, 2 Mbit/s", 250'000, 0},
    };
    for (const auto& c : cases) {
        const int cut = seconds_until_cut(c.bytes_per_second);
        if (c.cut_after == 0) {
            EXPECT_EQ(cut, 0) << c.what;
        } else {
            EXPECT_NEAR(cut, c.cut_after, 1) << c.what;
        }
    }
}

TEST(BodyPace, TimeAheadIsBoundedAndOnlyWaitsCount) {
    BodyPace pace;
    // A fast start earns no more than the bound, however much arrives.
    pace.received(std::size_t{1} << 30);
    EXPECT_EQ(pace.allowance(), limits::kBodyPaceMost);
    pace.waited(limits::kBodyPaceMost - 1ms);
    EXPECT_GT(pace.allowance(), BodyPace::Duration::zero());
    pace.waited(1ms);
    EXPECT_EQ(pace.allowance(), BodyPace::Duration::zero());

    // A stall of most of the bound, in the middle of a quick upload, passes:
    // 4 KiB reads at 250 kB/s, then 15 s without a byte, then on again.
    BodyPace upload;
    const auto read_time = std::chrono::duration_cast<BodyPace::Duration>(4096 * 1s) / 250'000;
    for (int read = 0; read < 1000; ++read) {
        upload.waited(read_time);
        upload.received(4096);
    }
    upload.waited(15s);
    EXPECT_GT(upload.allowance(), BodyPace::Duration::zero());
    upload.received(4096);
    EXPECT_GT(upload.allowance(), 5s);
}
