// Tests of the login pieces: session values, password hashes, the login guard
// and its check queue.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <latch>
#include <mutex>
#include <semaphore>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "auth/login_guard.h"
#include "auth/login_guard_queue.h"
#include "auth/password.h"
#include "auth/sessions.h"

using namespace webui;
using namespace std::chrono_literals;

TEST(Sessions, ValuesAreHundredLettersAndDiffer) {
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
        const std::string v = generateSessionHash();
        ASSERT_THAT(v, testing::MatchesRegex("[a-zA-Z]{100}"));
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 500u);
}

TEST(Password, OnlyWellFormedBcryptHashesMatch) {
    const std::string hash = bcrypt_hash("correct horse", 4).value();
    EXPECT_TRUE(is_bcrypt_hash(hash));
    EXPECT_EQ(hash.substr(0, 7), "$2a$04$");
    EXPECT_TRUE(bcrypt_matches("correct horse", hash));
    EXPECT_FALSE(bcrypt_matches("correct horsf", hash));
    EXPECT_FALSE(bcrypt_matches("", hash));
    EXPECT_FALSE(bcrypt_matches(std::string("correct horse\0x", 15), hash));
    for (const char v : {'b', 'y'}) {
        std::string other = hash;
        other[2] = v;
        EXPECT_TRUE(bcrypt_matches("correct horse", other)) << other;
    }
    // What crypt() would also take, but is no bcrypt hash: DES, MD5, a hash
    // with a line feed after it, a truncated one.
    for (const std::string& bad : {std::string("ga3B1/aPyo5qQ"), std::string("$1$salt$abc"),
                                   hash + "\n", hash.substr(0, 59), std::string("")})
        EXPECT_FALSE(bcrypt_matches("correct horse", bad)) << bad;
    // Only the first 72 bytes count.
    const std::string long_one(72, 'p');
    const std::string long_hash = bcrypt_hash(long_one + "tail", 4).value();
    EXPECT_TRUE(bcrypt_matches(long_one + "other tail", long_hash));
}

TEST(LoginGuard, BurstOfAttemptsGetsNoMoreChecksThanOneByOne) {
    LoginGuard guard;
    std::atomic<int> checks{0};
    const auto wrong = [&] {
        ++checks;
        std::this_thread::sleep_for(20ms);
        return false;
    };
    // All attempts start together once every thread stands, so the burst is
    // one however slowly the threads are made.
    constexpr int kAttempts = 40;
    std::latch start(kAttempts);
    std::vector<std::thread> attempts;
    for (int i = 0; i < kAttempts; ++i)
        attempts.emplace_back([&] {
            start.arrive_and_wait();
            EXPECT_FALSE(guard.check("10.0.0.9", wrong));
        });
    for (std::thread& t : attempts) t.join();
    EXPECT_EQ(checks, LoginGuard::kFreeFailures);
    // Another client is not held back by this one.
    EXPECT_TRUE(guard.check("10.0.0.10", [] { return true; }));
}

TEST(LoginGuard, ACorrectPasswordClearsTheFailures) {
    // Each sequence from one client, checked at once one after another: true
    // is the right password. The last attempt's answer is what counts.
    const struct {
        const char* name;
        std::vector<bool> attempts;
        bool last_accepted;
    } cases[] = {
        {"quick correct logins", std::vector<bool>(8, true), true},
        {"failures broken by a success",
         {false, false, false, false, true, false, false, false, false, true},
         true},
        {"a success after the free failures", {false, false, false, false, false, true}, false},
    };
    for (const auto& c : cases) {
        LoginGuard guard;
        bool accepted = false;
        for (const bool right : c.attempts)
            accepted = guard.check("10.0.0.9", [=] { return right; });
        EXPECT_EQ(accepted, c.last_accepted) << c.name;
    }
}

namespace {

// Waits for something another thread does; no deadline, the test's own time
// limit ends a hang.
void wait_until(const std::function<bool()>& done) {
    while (!done()) std::this_thread::sleep_for(1ms);
}

}  // namespace

TEST(CheckQueue, TheLowestRankGoesFirstThenTheEarliest) {
    // Attempts (name, rank) arriving in this order while the only slot is
    // taken, and the order in which they get it.
    const struct {
        const char* name;
        std::vector<std::pair<std::string, int>> arrivals;
        std::vector<std::string> admitted;
    } cases[] = {
        {"ranks", {{"a", 3}, {"b", 0}, {"c", 1}, {"d", 0}, {"e", 3}}, {"b", "d", "c", "a", "e"}},
        {"one rank keeps arrival order", {{"a", 2}, {"b", 2}, {"c", 2}}, {"a", "b", "c"}},
    };
    for (const auto& c : cases) {
        CheckQueue queue(1);
        queue.enter(0);
        std::mutex mtx;
        std::vector<std::string> admitted;
        std::vector<std::thread> attempts;
        for (const auto& [name, rank] : c.arrivals) {
            attempts.emplace_back([&, name = name, rank = rank] {
                queue.enter(rank);
                {
                    std::lock_guard lock(mtx);
                    admitted.push_back(name);
                }
                queue.leave();
            });
            wait_until([&] { return queue.waiting() == attempts.size(); });
        }
        queue.leave();
        for (std::thread& t : attempts) t.join();
        EXPECT_EQ(admitted, c.admitted) << c.name;
    }
}

// While every check slot is busy, a client without failures is checked
// before clients that have failed, and those with fewer failures first,
// whatever the order they came in.
TEST(LoginGuard, AClientWithoutFailuresIsCheckedBeforeThoseThatKeepFailing) {
    LoginGuard guard;
    for (int i = 0; i < 3; ++i) guard.check("10.0.0.1", [] { return false; });
    guard.check("10.0.0.2", [] { return false; });

    // Three long checks hold every slot until released.
    constexpr int kSlots = 3;
    std::counting_semaphore<kSlots> release(0);
    std::latch running(kSlots);
    std::vector<std::thread> attempts;
    for (int i = 0; i < kSlots; ++i)
        attempts.emplace_back([&, i] {
            guard.check("10.0.9." + std::to_string(i), [&] {
                running.count_down();
                release.acquire();
                return false;
            });
        });
    running.wait();

    std::mutex mtx;
    std::vector<std::string> checked;
    std::atomic<bool> user_accepted{false};
    for (const std::string client : {"10.0.0.1", "10.0.0.2", "10.0.0.3"}) {
        attempts.emplace_back([&, client] {
            const bool accepted = guard.check(client, [&] {
                std::lock_guard lock(mtx);
                checked.push_back(client);
                return client == "10.0.0.3";
            });
            if (client == "10.0.0.3") user_accepted = accepted;
        });
        wait_until([&] { return guard.waiting() == attempts.size() - kSlots; });
    }
    // One slot frees: the waiting attempts pass through it one by one.
    release.release();
    wait_until([&] { return guard.waiting() == 0; });
    release.release(kSlots - 1);
    for (std::thread& t : attempts) t.join();
    EXPECT_THAT(checked, testing::ElementsAre("10.0.0.3", "10.0.0.2", "10.0.0.1"));
    EXPECT_TRUE(user_accepted);
}
