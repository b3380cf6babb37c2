// Tests of the small pieces that the pages share: text encodings, checks,
// redirects, titles, the video form helpers and the command runner.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <latch>
#include <mutex>
#include <semaphore>
#include <set>
#include <sstream>
#include <thread>

#include "auth/login_guard.h"
#include "auth/login_guard_queue.h"
#include "auth/password.h"
#include "auth/sessions.h"
#include "forms/form.h"
#include "forms/settings_word.h"
#include "forms/validate.h"
#include "render/json_text.h"
#include "render/render.h"
#include "render/template_functions.h"
#include "render/utf8.h"
#include "render/ws_servers.h"
#include "server/web_request.h"
#include "server/web_state.h"
#include "system/command.h"
#include "system/device_status.h"
#include "system/files.h"
#include "testing/eventually.h"
#include "testing/temp_root.h"

using namespace webui;
using namespace std::chrono_literals;

TEST(JsonText, EscapesLikeTheSettingsFilesNeed) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"<b>&", R"("\u003cb\u003e\u0026")"},
        {"line\nfeed\ttab\r", R"("line\nfeed\ttab\r")"},
        {std::string("\x01\x1f", 2), R"("\u0001\u001f")"},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"\xe2\x80\xa8|\xe2\x80\xa9", R"("\u2028|\u2029")"},
        {"bad\xff\xc3", R"("bad\ufffd\ufffd")"},
        {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // a surrogate is not valid UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(json_quote(c.in), c.out) << c.in;
}

TEST(JsonText, FlatObjectIsCompactWithKeysInByteOrder) {
    EXPECT_EQ(flat_json({{"mode", "g"}, {"Oled", "e"}, {"AnalogAudioInGain", "a"}, {"Osd", ""}}),
              R"({"AnalogAudioInGain":"a","Oled":"e","Osd":"","mode":"g"})");
    EXPECT_EQ(flat_json({}), "{}");
}

TEST(Validate, DottedAddressesIntegersAndHostNames) {
    for (const char* good : {"0.0.0.0", "10.1.2.3", "255.255.255.0", "192.168.123.5"})
        EXPECT_TRUE(is_dotted_ipv4(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4\n", "1.2.3.4 ",
                            " 1.2.3.4", "01.2.3.4", "1..2.3", "a.b.c.d", "1.2.3.1234", "-1.2.3.4"})
        EXPECT_FALSE(is_dotted_ipv4(bad)) << bad;
    for (const char* good : {"1", "25", "600", "86400"}) EXPECT_TRUE(is_dhcp_timeout(good)) << good;
    for (const std::string& bad :
         {std::string(""), std::string("0"), std::string("+0"), std::string("-5"),
          std::string("+10"), std::string("007"), std::string("86401"), std::string("100000"),
          std::string("abc"), std::string("10s"), std::string("1 0"), std::string("10\n"),
          std::string(5000, '9')})
        EXPECT_FALSE(is_dhcp_timeout(bad)) << bad.substr(0, 16);
    for (const std::string& good :
         {std::string("device"), std::string("Studio-2"), std::string("a"), std::string(63, 'x')})
        EXPECT_TRUE(is_dns_label(good)) << good;
    for (const std::string& bad :
         std::vector<std::string>{"", "-lead", "trail-", "two words", "dot.ted", "semi;colon",
                                  "new\nline", "--help", std::string(64, 'x'), "caf\xc3\xa9"})
        EXPECT_FALSE(is_dns_label(bad)) << bad;
}

TEST(Validate, SourceAddressesAreHostAndPort) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"127.0.0.1:5961", true}, {"host.example:1", true},   {"10.0.0.5:65535", true},
        {"10.0.0.5:0", false},    {"10.0.0.5:65536", false},  {"10.0.0.5:080", false},
        {"10.0.0.5:", false},     {"10.0.0.5", false},        {":5961", false},
        {"10.0.0.5:59a1", false}, {"-rf:80", false},          {"10.0.0.5:5961\n", false},
        {"10.0.0.5:+80", false},  {"10.0.0.5:999999", false}, {"a b:80", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_host_port(c.text), c.valid) << c.text;
}

// What the decoder and the finder read back from a settings file must be what
// the page stored: a word may not carry what their readers look for.
TEST(SettingsWord, RefusesWhatWouldMisleadTheReaders) {
    const std::vector<std::string_view> dec = {"ColorSpace", "NDIAudio", "ScreenSaverMode",
                                               "TallyMode"};
    const std::vector<std::string_view> find = {"NDIDisServ", "NDIDisServIP"};
    const struct {
        std::string value;
        const char* key;
        const std::vector<std::string_view>* keys;
        const char* refusal;  // nullptr: stored
    } cases[] = {
        {std::string(64, 'w'), "TallyMode", &dec, nullptr},
        {std::string(65, 'w'), "TallyMode", &dec, "is longer than 64 bytes"},
        {"YUV", "ColorSpace", &dec, nullptr},
        {"NDIAudioEn", "NDIAudio", &dec, nullptr},
        {"NDIDisServEn", "NDIDisServ", &find, nullptr},
        {"10.0.0.9:5959,10.0.0.8", "NDIDisServIP", &find, nullptr},
        {"NDIAudio\":NDIAudioEn", "ColorSpace", &dec, "holds a quote or a backslash"},
        {"a\\b", "TallyMode", &dec, "holds a quote or a backslash"},
        {"Black\tSS", "ScreenSaverMode", &dec, "holds a control character"},
        {"x\x7f", "ScreenSaverMode", &dec, "holds a control character"},
        {"NDIAudioxxxNDIAudioEn", "ColorSpace", &dec, "holds the name of another setting"},
        {"TallyMode", "ScreenSaverMode", &dec, "holds the name of another setting"},
        {"NDIDisServEn", "NDIDisServIP", &find, "holds the name of another setting"},
        {"xNDIDisServEn", "NDIDisServ", &find, "holds the discovery switch word"},
        {"NDIDisServEn", "Txpm", nullptr, nullptr},
        {"UDP NDIDisServEn", "Txpm", nullptr, "holds the discovery switch word"},
    };
    const std::vector<std::string_view> none;
    for (const auto& c : cases) {
        const char* why = settings_word_refusal(c.value, c.key, c.keys ? *c.keys : none);
        EXPECT_STREQ(why, c.refusal) << c.value << " for " << c.key;
    }
}

TEST(Utf8, UpperCaseReplacesBrokenCharacters) {
    EXPECT_EQ(to_upper_utf8("studio "), "STUDIO ");
    EXPECT_EQ(to_upper_utf8("caf\xc3\xa9"), "CAF\xc3\x89");
    // A two-byte character cut after its first byte.
    EXPECT_EQ(to_upper_utf8("abcdef\xc3"), "ABCDEF\xef\xbf\xbd");
}

TEST(Redirect, RelativeTargetsResolveAgainstTheRequestPath) {
    const struct {
        const char *path, *target, *location;
    } cases[] = {
        {"/settings", "login", "/login"},
        {"/", "dashboard", "/dashboard"},
        {"/a/b", "login", "/a/login"},
        {"/x", "../login", "/login"},
        {"/network", "http://studio.local:8080/network", "http://studio.local:8080/network"},
        {"/x", "/update-progress", "/update-progress"},
        // Whatever the path holds, the answer names a path of this server.
        {"/\\x/y", "login", "/x/login"},
        {"/%5Cx", "login", "/login"},
        {"/%5cx/y", "login", "/x/login"},
        {"//x/y", "login", "/x/login"},
        {"/%2F%2fx/y", "login", "/x/login"},
        {"/a/../b", "login", "/login"},
        {"/\t/x/y", "login", "/%09/x/login"},
        {"/caf\xc3\xa9/y", "login", "/caf%C3%A9/login"},
    };
    for (const auto& c : cases) EXPECT_EQ(resolve_redirect(c.path, c.target), c.location) << c.path;
}

TEST(PageTitle, ComesFromTheTemplateName) {
    const struct {
        const char *file, *title;
    } cases[] = {
        {"update-progress.html", "Update Progress"},
        {"soft-reboot.html", "Soft Reboot"},
        {"videoset.html", "Videoset"},
        {"dashboard.html", "Dashboard"},
        {"my_page.x-y.html", "My_page.X Y"},
        {"login.html.bak", "Login"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(page_title(c.file), c.title) << c.file;
}

TEST(WebsocketAddresses, FollowTheHostTheBrowserUsed) {
    const struct {
        const char *host, *addr, *fb, *primary, *backup;
    } cases[] = {
        {"192.168.1.5:8080", "10.0.0.5", "-", "ws://192.168.1.5:6790", ""},
        {"192.168.1.5", "10.0.0.5", "-", "ws://192.168.1.5:6790", ""},
        {"device.local", "10.0.0.5", "192.168.123.5", "ws://10.0.0.5:6790",
         "ws://192.168.123.5:6790"},
        {"device.local:8080", "10.0.0.5", "10.0.0.5", "ws://10.0.0.5:6790", ""},
        {"device.local", "-", "192.168.123.5", "", "ws://192.168.123.5:6790"},
        {"[::1]:8080", "10.0.0.5", "-", "ws://[::1]:6790", ""},
    };
    for (const auto& c : cases) {
        const WSServers ws = ws_servers_for(c.host, "6790", c.addr, c.fb);
        EXPECT_EQ(ws.Primary, c.primary) << c.host;
        EXPECT_EQ(ws.Backup, c.backup) << c.host;
    }
}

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

TEST(VideoForm, DashboardTextAndTemplateHelpers) {
    const struct {
        const char *input, *text;
    } cases[] = {
        {"video-param-grp-unknown", "unknown"},
        {"video-param-grp-A-B-C-D", "A/B/C"},
        {"video-param-grp-1080p-60", "1080p/60"},
        {"video-param", "unknown"},
        {"", "unknown"},
    };
    for (const auto& c : cases) {
        videoForm.set_input(c.input);
        EXPECT_EQ(getVideoParams(), c.text) << c.input;
    }
    videoForm.set_input("video-param-grp-1080p-60");
    EXPECT_EQ(stringify("1080 p 60"), "1080-p-60");
    EXPECT_FALSE(formHidden("1080p", "60"));
    EXPECT_FALSE(formHidden("grp", "1080p"));
    EXPECT_TRUE(formHidden("grp", "720p"));
    videoForm.set_input("video-param-grp-1080-p-60");
    EXPECT_FALSE(formHidden("1080 p", "60"));
    videoForm.set_input("video-param-grp-1080p-60");
    EXPECT_EQ(wrapMap("video-param-grp", "Rate", {{"60", "x"}}),
              nlohmann::json({{"Name", "Rate"},
                              {"FullName", "video-param-grp-Rate"},
                              {"Data", {{"60", "x"}}},
                              {"FormPath", "video-param-grp-1080p-60"}}));
    EXPECT_TRUE(isMap(nlohmann::json::object()));
    EXPECT_FALSE(isMap(nullptr));
    EXPECT_TRUE(staticEnabled("gain", "10"));   // stored now
    EXPECT_TRUE(staticEnabled("gain", "1"));    // "10" contains "1"
    EXPECT_FALSE(staticEnabled("gain", "20"));  // the first value stays
    videoForm.set_input("");
    EXPECT_FALSE(formHidden("grp", "720p"));
    videoForm.set_input("video-param-grp-unknown");
}

TEST(Form, UrlEncodedFieldsDecodeInOrder) {
    const auto fields = parse_urlencoded("a=1&b=x+y%21&a=2&empty=&flag&%3Cname%3E=%zz");
    const std::multimap<std::string, std::string> expected = {
        {"a", "1"}, {"b", "x y!"}, {"a", "2"}, {"empty", ""}, {"flag", ""}, {"<name>", "%zz"}};
    EXPECT_EQ(fields, expected);
    EXPECT_EQ(fields.lower_bound("a")->second, "1");
}

TEST(Files, ReplaceKeepsModeAndLeavesNoTemporaryFile) {
    testing_support::TempRoot root;
    const std::string path = root.path("/etc/x.json");
    ASSERT_TRUE(replace_file(path, "first", 0600));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const mode_t mask = umask(0);
    umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0600u & ~mask);
    chmod(path.c_str(), 0640);
    ASSERT_TRUE(replace_file(path, "second, longer", 0666));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(root.read("/etc/x.json"), "second, longer");
    EXPECT_FALSE(replace_file(root.path("/missing-dir/x"), "x", 0666));
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(root.path("/etc")))
        entries += !e.is_directory();
    EXPECT_EQ(entries, 1);
}

TEST(Files, UnchangedContentIsNotWrittenAgain) {
    testing_support::TempRoot root;
    const std::string path = root.path("/etc/info.json");
    const auto inode = [&] {
        struct stat st {};
        stat(path.c_str(), &st);
        return st.st_ino;
    };
    writeToFile(path, "{}");
    const ino_t first = inode();
    writeToFile(path, "{}");
    EXPECT_EQ(inode(), first) << "the same content is left in place";
    writeToFile(path, R"({"a":"b"})");
    EXPECT_NE(inode(), first);
    EXPECT_EQ(root.read("/etc/info.json"), "{\"a\":\"b\"}\n");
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

TEST(Command, RunsWithArgumentsAndReportsHowItEnded) {
    const CommandResult echo = run_command({"printf", "%s|", "a b", "$HOME", ";ls"});
    EXPECT_TRUE(echo.ok);
    EXPECT_EQ(echo.output, "a b|$HOME|;ls|");
    const CommandResult fails = run_command({"sh", "-c", "echo out; exit 3"});
    EXPECT_FALSE(fails.ok);
    EXPECT_EQ(fails.output, "out\n");
    EXPECT_EQ(fails.error, "exit status 3");
    const CommandResult missing = run_command({"no-such-command-here"});
    EXPECT_FALSE(missing.ok);
    EXPECT_THAT(missing.error, testing::HasSubstr("cannot run no-such-command-here"));
    const CommandResult slow = run_command({"sleep", "30"}, 200ms);
    EXPECT_FALSE(slow.ok);
    EXPECT_THAT(slow.error, testing::HasSubstr("timed out"));
}

namespace {

// The processes whose command line is exactly argv; a zombie has none.
std::vector<std::string> processes_running(const std::vector<std::string>& argv) {
    std::string wanted;
    for (const std::string& a : argv) wanted += a + '\0';
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        std::ifstream in(entry.path() / "cmdline", std::ios::binary);
        const std::string cmdline((std::istreambuf_iterator<char>(in)), {});
        if (cmdline == wanted) found.push_back(entry.path().filename());
    }
    return found;
}

}  // namespace

// A command that overruns goes with what it started: a unit's script whose
// child waits for good (here a sleep of its own) leaves nothing behind.
TEST(Command, OverrunEndsTheCommandWithEverythingItStarted) {
    // Seconds no other test process sleeps for: this test's process id as the fraction.
    const std::vector<std::string> child = {"sleep", "1000." + std::to_string(getpid())};
    const CommandResult r =
        run_command({"sh", "-c", "\"$@\" & wait", "sh", child[0], child[1]}, 1s);
    EXPECT_FALSE(r.ok);
    EXPECT_THAT(r.error, testing::HasSubstr("timed out"));
    std::vector<std::string> left;
    EXPECT_TRUE(testing_support::eventually(
        [&] {
            left = processes_running(child);
            return left.empty();
        },
        30s))
        << "still running: " << testing::PrintToString(left);
}

TEST(Command, OutputIsBoundedAndACommandPrintingMoreIsKilled) {
    const std::string limit = std::to_string(kCommandOutputLimit);
    const CommandResult at_limit = run_command({"head", "-c", limit, "/dev/zero"});
    EXPECT_TRUE(at_limit.ok) << at_limit.error;
    EXPECT_EQ(at_limit.output.size(), kCommandOutputLimit);
    const std::string past = std::to_string(kCommandOutputLimit + 1);
    // Endless output ends well before the time limit.
    for (const std::vector<std::string>& argv :
         {std::vector<std::string>{"head", "-c", past, "/dev/zero"},
          std::vector<std::string>{"yes"}}) {
        const CommandResult r = run_command(argv, 30s);
        EXPECT_FALSE(r.ok) << argv[0];
        EXPECT_EQ(r.error, "output longer than " + limit + " bytes") << argv[0];
        EXPECT_LE(r.output.size(), kCommandOutputLimit) << argv[0];
    }
}

TEST(Command, SleepsUntilTheCommandEnds) {
    // The caller blocks until the command's end wakes it: a runner that polls
    // on a timer switches away more often the longer a command runs. What a
    // run costs whatever its length (starting the waiter thread, the
    // sanitizers' own locks) is the same for a short and a long command.
    const auto switches_while_running = [](const char* seconds) {
        rusage before{}, after{};
        getrusage(RUSAGE_THREAD, &before);
        EXPECT_TRUE(run_command({"sleep", seconds}).ok);
        getrusage(RUSAGE_THREAD, &after);
        return after.ru_nvcsw - before.ru_nvcsw;
    };
    const long short_run = switches_while_running("0.05");
    const long long_run = switches_while_running("1");
    EXPECT_LE(long_run - short_run, 3)
        << short_run << " switches for 0.05 s, " << long_run << " for 1 s";
}

TEST(Command, PassesOnNoDescriptorOfTheServer) {
    const int fd = open("/dev/null", O_RDONLY);  // inheritable on purpose
    ASSERT_GE(fd, 3);
    const CommandResult r = run_command({"ls", "/proc/self/fd"});
    close(fd);
    ASSERT_TRUE(r.ok);
    // 0, 1, 2 and the descriptor ls opens for the listing itself.
    std::istringstream in(r.output);
    int count = 0;
    for (std::string line; std::getline(in, line);) ++count;
    EXPECT_LE(count, 4) << r.output;
}

namespace {

struct Part {
    std::string name, filename, content;
};

// A request as the server hands it over, with a reader that plays the parts.
bool read_multipart(Form& form, const std::string& query_field, const std::vector<Part>& parts) {
    httplib::Request req;
    req.method = "POST";
    req.set_header("Content-Type", "multipart/form-data; boundary=x");
    req.params.emplace(query_field, "from the query");
    const httplib::ContentReader reader(
        [](httplib::ContentReceiver) { return false; },
        [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
            for (const Part& p : parts) {
                if (!header({p.name, "", p.filename, "application/octet-stream"})) return false;
                // Large contents arrive in pieces, as from the network.
                for (std::size_t at = 0; at < p.content.size(); at += 1 << 20)
                    if (!receiver(p.content.data() + at,
                                  std::min<std::size_t>(1 << 20, p.content.size() - at)))
                        return false;
            }
            return true;
        });
    return form.read(req, &reader);
}

}  // namespace

TEST(Form, MultipartFieldsFilesAndTheirOrder) {
    testing_support::TempRoot root;
    const std::string big(40u << 20, 'u');  // more than the 32 MiB kept in memory
    std::string spilled_to;
    {
        Form form;
        ASSERT_TRUE(read_multipart(form, "button",
                                   {{"button", "", "update"},
                                    {"note", "", "first"},
                                    {"note", "", "second"},
                                    {"small_file", "dir/a.bin", "tiny"},
                                    {"update_file", "pkg.tar", big}}));
        EXPECT_EQ(form.posted("button"), "update");
        EXPECT_EQ(form.value("button"), "from the query");  // the query comes first here
        EXPECT_EQ(form.value("note"), "first");
        EXPECT_EQ(form.posted("small_file"), "");
        ASSERT_NE(form.file("small_file"), nullptr);
        EXPECT_EQ(form.file("small_file")->filename, "dir/a.bin");
        EXPECT_EQ(form.file("small_file")->data, "tiny");
        const FormFile* upload = form.file("update_file");
        ASSERT_NE(upload, nullptr);
        EXPECT_TRUE(upload->data.empty());
        spilled_to = upload->temp_path;
        ASSERT_FALSE(spilled_to.empty());
        EXPECT_EQ(spilled_to.rfind(root.path("/tmp/"), 0), 0u);
        EXPECT_EQ(std::filesystem::file_size(spilled_to), big.size());
        EXPECT_EQ(form.file("missing"), nullptr);
    }
    EXPECT_FALSE(std::filesystem::exists(spilled_to));
}

TEST(Form, EveryFieldAndByteOfABodyCounts) {
    const auto empty_fields = [](std::size_t count) {
        return std::vector<Part>(count, Part{"f", "", ""});
    };
    const std::string bound(webui::kMaxFormFieldBytes, 'n');
    const struct {
        const char* what;
        std::vector<Part> parts;
        bool read;
    } cases[] = {
        {"as many fields as allowed", empty_fields(webui::kMaxFormFields), true},
        {"one field too many", empty_fields(webui::kMaxFormFields + 1), false},
        {"a name as long as the bound", {{bound, "", ""}}, false},
        {"a value as long as the bound", {{"f", "", bound}}, false},
        {"a file name as long as the bound", {{"f", bound, "x"}}, false},
        {"a file beyond the bound", {{"f", "f.bin", bound + bound}}, true},
    };
    for (const auto& c : cases) {
        Form form;
        EXPECT_EQ(read_multipart(form, "q", c.parts), c.read) << c.what;
        if (!c.read) {
            EXPECT_EQ(form.refusal().status, 413) << c.what;
        }
    }
}

TEST(Form, AnUrlEncodedBodyOfEmptyFieldsCounts) {
    for (const std::size_t fields : {webui::kMaxFormFields, webui::kMaxFormFields + 1}) {
        httplib::Request req;
        req.method = "POST";
        req.set_header("Content-Type", "application/x-www-form-urlencoded");
        std::string body = "a";
        for (std::size_t i = 1; i < fields; ++i) body += "&a";
        const httplib::ContentReader reader(
            [&](httplib::ContentReceiver receiver) { return receiver(body.data(), body.size()); },
            [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
        Form form;
        EXPECT_EQ(form.read(req, &reader), fields <= webui::kMaxFormFields) << fields;
    }
}

TEST(Form, UrlEncodedBodyComesBeforeTheQuery) {
    httplib::Request req;
    req.method = "POST";
    req.set_header("Content-Type", "application/x-www-form-urlencoded");
    req.params.emplace("a", "query");
    req.params.emplace("q", "only in query");
    const std::string body = "a=body&b=2";
    const httplib::ContentReader reader(
        [&](httplib::ContentReceiver receiver) { return receiver(body.data(), body.size()); },
        [](httplib::MultipartContentHeader, httplib::ContentReceiver) { return false; });
    Form form;
    ASSERT_TRUE(form.read(req, &reader));
    EXPECT_EQ(form.value("a"), "body");
    EXPECT_EQ(form.value("q"), "only in query");
    EXPECT_EQ(form.posted("q"), "");
    EXPECT_EQ(form.posted("b"), "2");

    Form get;
    req.method = "GET";
    ASSERT_TRUE(get.read(req, nullptr));
    EXPECT_EQ(get.posted("a"), "");
    EXPECT_EQ(get.value("a"), "query");
}
