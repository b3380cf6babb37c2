// Uploads from the settings page: the firmware update package handed to the
// update runner, and the finder's two NDI files.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <latch>
#include <optional>
#include <thread>

#include "auth/password.h"
#include "server/body_memory.h"
#include "testing/eventually.h"
#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;

namespace {

// Sends multipart uploads to the settings page and checks what they leave on disk, which systemctl
// calls they cause and what the client is told. A firmware package passes a lock file, is stored
// in /tmp, has its path noted for the update runner and swaps the engine's unit for the runner's;
// an NDI file replaces one file in /etc and may restart the finder. The lock outlives an update
// that went ahead and sends later requests to the update page, so tests that upload again remove
// it first.
constexpr const char* kLock = "/tmp/quillon-update-lock";
// Holds the package's path and a newline, written as seen from inside the test's root, such as
// /tmp/fw.bin.
constexpr const char* kPathFile = "/tmp/quillon-update-package";

// Every byte value, so that nothing is taken for text on the way.
std::string binary(std::size_t size, unsigned seed = 1) {
    std::string bytes(size, '\0');
    // 131 is odd, so the low byte of i * 131 takes all 256 values in every 256 steps. The shifted
    // i changes the pattern every 512 bytes, so a lost or repeated block shows: with seed 1, byte
    // 0 is 1 but byte 512 is 0.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 131 + seed) ^ (i >> 9));
    return bytes;
}

httplib::MultipartFormDataItems upload(const std::string& button, const std::string& field,
                                       const std::string& filename, const std::string& bytes) {
    // The fields of an item are name, content, filename and type, so the bytes come before the
    // filename. The button part has no filename and picks the action.
    return {{"button", button, "", ""}, {field, bytes, filename, "application/octet-stream"}};
}

// The names of the files made in a folder since this was made.
class FilesMade {
  public:
    // Watching starts here, so the object has to exist before the upload it observes. Non-blocking
    // reads let since() return when no event is waiting.
    explicit FilesMade(const std::string& folder) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        EXPECT_GE(inotify_add_watch(fd_, folder.c_str(), IN_CREATE), 0) << folder;
    }
    ~FilesMade() { close(fd_); }
    // The object owns its descriptor; a copy would close it a second time.
    FilesMade(const FilesMade&) = delete;
    FilesMade& operator=(const FilesMade&) = delete;

    // Those made since the last call; the kernel notes each as it is made.
    std::vector<std::string> since() {
        std::vector<std::string> names;
        // The events are read in place through a cast, so the buffer needs their alignment. It
        // must also hold at least one event with the longest name, or the read fails.
        alignas(inotify_event) char buf[4096];
        ssize_t n;
        // One read can return several events. With none left it returns -1, which ends the loop.
        while ((n = read(fd_, buf, sizeof buf)) > 0)
            for (char* p = buf; p < buf + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(p);
                if (event->len > 0) names.emplace_back(event->name);
                // len counts the name with its closing and padding zero bytes, so this lands on
                // the next event, while the name above ends at its first zero.
                p += sizeof(inotify_event) + event->len;
            }
        return names;
    }

  private:
    int fd_;
};

class Uploads : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        start_and_login();
    }
    httplib::Result send_package(const std::string& filename, const std::string& bytes) {
        return client->post_multipart("/settings",
                                      upload("update", "update_file", filename, bytes));
    }
    std::vector<std::string> unit_calls() { return ui.calls("systemctl"); }
    bool is_regular(const char* path) {
        struct stat st {};
        // lstat looks at the name itself. With stat, a link to a regular file would pass, and the
        // tests about planted links would prove nothing.
        return lstat(ui.root().path(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
    }
};

}  // namespace

TEST_F(Uploads, PackageIsStoredByteForByteAndTheRunnerStarted) {
    const std::string bytes = binary(300'000);
    auto r = send_package("fw-2.0.bin", bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(r->get_header_value("Location"), "/update-progress");
    EXPECT_EQ(ui.root().read("/tmp/fw-2.0.bin"), bytes);
    EXPECT_EQ(ui.root().read(kPathFile), "/tmp/fw-2.0.bin\n");
    EXPECT_TRUE(is_regular(kLock));
    // The order matters as much as the calls: the engine is stopped before the update runner
    // starts.
    EXPECT_THAT(unit_calls(), testing::ElementsAre(R"(["is-active","QuillonRunner"])",
                                                   R"(["stop","QuillonRunner"])",
                                                   R"(["start","QuillonUpdateRunner"])"));
    // While the lock exists every page leads to the update page, which shows
    // where the progress comes from.
    EXPECT_EQ(client->get("/settings")->get_header_value("Location"), "/update-progress");
    auto progress = client->get("/update-progress");
    ASSERT_EQ(progress->status, 200);
    EXPECT_EQ(attribute_of(progress->body, "update", "data-ws-primary"), "ws://127.0.0.1:6789");
}

TEST_F(Uploads, ANewerPackageReplacesAnOlderOneWholeAndNamesWithFoldersKeepTheLastPart) {
    // The old package is 5000 bytes and the new one 5, so writing over the old file without
    // cutting it would leave a tail that the next check sees.
    ui.root().write("/tmp/fw.bin", binary(5000, 7));
    send_package("C:\\Users\\me\\fw.bin", "short");
    EXPECT_EQ(ui.root().read("/tmp/fw.bin"), "short");
    // Nothing finishes the first update here. Its lock would send the next upload to the update
    // page instead of storing it.
    std::filesystem::remove(ui.root().path(kLock));
    send_package("some/dir/fw2.bin", "two");
    EXPECT_EQ(ui.root().read("/tmp/fw2.bin"), "two");
    EXPECT_EQ(ui.root().read(kPathFile), "/tmp/fw2.bin\n");
    EXPECT_FALSE(ui.root().exists("/tmp/some"));
}

TEST_F(Uploads, ALinkInTheWayIsReplacedNotFollowed) {
    ui.root().write("/etc/precious", "keep me");
    // Opening this name for writing would follow the link and put the package's bytes into
    // /etc/precious.
    std::filesystem::create_symlink(ui.root().path("/etc/precious"), ui.root().path("/tmp/fw.bin"));
    auto r = send_package("fw.bin", "package bytes");
    EXPECT_EQ(r->status, 302);
    EXPECT_EQ(ui.root().read("/etc/precious"), "keep me");
    EXPECT_TRUE(is_regular("/tmp/fw.bin"));
    EXPECT_EQ(ui.root().read("/tmp/fw.bin"), "package bytes");
}

// Anyone may plant a link in /tmp: the files the server writes there replace
// such a link and never reach what it names. A linked settings file in /etc
// stays a link, its target replaced.
TEST_F(Uploads, LinksInTmpAreReplacedAndLinkedSettingsFilesStayLinks) {
    namespace fs = std::filesystem;
    // Each case pairs a file with the request that makes the server write it. The package comes
    // last because it leaves the lock behind, which would turn away any request after it.
    const struct {
        const char* file;
        std::function<httplib::Result()> action;
    } cases[] = {
        {"/tmp/quillon-led-display",
         [&] { return client->post("/settings", "button=misc&short_name=Studio&brightness=low"); }},
        {"/tmp/quillon-dec1-cap",
         [&] { return client->post("/videoset", "dec_cap_button=dec_cap"); }},
        {"/tmp/quillon-dec2-cap",
         [&] { return client->post("/videoset", "hdmi2_dec_cap_button=hdmi2_dec_cap"); }},
        {"/tmp/quillon-update-package", [&] { return send_package("fw.bin", "package"); }},
    };
    for (const auto& c : cases) {
        // Each case has a victim of its own, so a changed one points to the file whose link was
        // followed.
        const std::string victim =
            std::string("/etc/victim") + fs::path(c.file).filename().string();
        ui.root().write(victim, "keep me");
        fs::create_symlink(ui.root().path(victim), ui.root().path(c.file));
        auto r = c.action();
        ASSERT_TRUE(r) << c.file;
        EXPECT_EQ(ui.root().read(victim), "keep me") << c.file;
        EXPECT_TRUE(is_regular(c.file)) << c.file;
    }

    fs::create_directories(ui.root().path("/persist"));
    ui.root().write("/persist/ndi-config.json", "old");
    // The relative target is resolved from the link's folder and so stays inside the test's root;
    // a plain /persist path would name the machine's own folder.
    fs::create_symlink("../persist/ndi-config.json", ui.root().path("/etc/ndi-config.json"));
    fs::remove(ui.root().path(kLock));
    auto r = client->post_multipart(
        "/settings", upload("updateConfig", "update_configfile", "c.json", "\"10.0.0.7\""));
    EXPECT_EQ(r->status, 302);
    EXPECT_TRUE(fs::is_symlink(ui.root().path("/etc/ndi-config.json")));
    EXPECT_EQ(ui.root().read("/persist/ndi-config.json"), "\"10.0.0.7\"");
}

// The update runner installs what these name as root: no one else may change
// them.
TEST_F(Uploads, UploadedFilesAreWritableByTheServerAlone) {
    send_package("fw.bin", "package");
    std::filesystem::remove(ui.root().path(kLock));
    client->post_multipart("/settings", upload("updategroup", "update_groupfile", "g", "\"g\""));
    // The file with the package's path is checked too: whoever could change it could make the
    // runner install another package.
    for (const char* file : {"/tmp/fw.bin", kPathFile, "/etc/ndi-group.json"})
        EXPECT_EQ(mode_of(file), 0644u) << file;
}

// Of uploads that arrive together, one update goes ahead; the others stop
// nothing, store nothing and say why.
TEST_F(Uploads, OnlyOneOfSimultaneousUpdatesGoesAhead) {
    constexpr int kUploads = 4;
    // Each sender gets its own connection but the same session, so the uploads can overlap while
    // all count as one logged-in user.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kUploads; ++i) {
        clients.push_back(std::make_unique<Client>(ui.port()));
        clients.back()->set_session(client->session());
    }
    // Holds every sender until all four are ready, so that no upload is over before the last one
    // begins.
    std::latch start(kUploads);
    // Sized before the threads start and never grown. Each thread fills only its own slot, and the
    // slots are read after the join, so no mutex is needed.
    std::vector<std::optional<httplib::Result>> answers(kUploads);
    std::vector<std::thread> senders;
    for (int i = 0; i < kUploads; ++i)
        senders.emplace_back([&, i] {
            start.arrive_and_wait();
            answers[i].emplace(clients[i]->post_multipart(
                "/settings", upload("update", "update_file", "fw-" + std::to_string(i) + ".bin",
                                    binary(4 << 20))));
        });
    for (std::thread& t : senders) t.join();

    int went_ahead = 0;
    std::string stored;
    for (int i = 0; i < kUploads; ++i) {
        const httplib::Result& answer = *answers[i];
        // An upload whose head came after the lock is sent to the update page
        // before its body is read (the client may then fail to send the rest
        // and see no answer); one that came before is told.
        if (!answer) {
            // Only a failed send may leave an upload without an answer; any other error is a real
            // failure.
            EXPECT_EQ(answer.error(), httplib::Error::Write) << i;
            continue;
        }
        // Status 302 alone proves nothing, since an upload turned away early is also sent to the
        // update page. The stored package tells the winner from those.
        if (answer->status == 302 && ui.root().exists("/tmp/fw-" + std::to_string(i) + ".bin")) {
            ++went_ahead;
            stored = "/tmp/fw-" + std::to_string(i) + ".bin\n";
        } else if (answer->status == 200) {
            EXPECT_EQ(message_of(answer), "An update is in progress: this package was not used.");
        }
    }
    EXPECT_EQ(went_ahead, 1);
    EXPECT_EQ(ui.root().read(kPathFile), stored);
    std::size_t packages = 0;
    // Counts the packages on disk as well, so a loser that was refused but left its file behind is
    // caught.
    for (const auto& entry : std::filesystem::directory_iterator(ui.root().path("/tmp")))
        packages += entry.path().filename().string().rfind("fw-", 0) == 0;
    EXPECT_EQ(packages, 1u);
    EXPECT_EQ(count_calls("systemctl", R"(["stop","QuillonRunner"])"), 1u);
    EXPECT_EQ(count_calls("systemctl", R"(["start","QuillonUpdateRunner"])"), 1u);
}

// Two updates that both passed every gate before either made the lock: making
// the lock is the one step that lets exactly one of them go ahead. They meet
// there because an NDI file upload holds the settings files meanwhile, its
// finder stop waiting until the test lets it go on.
TEST_F(Uploads, OfUpdatesPastTheGateTogetherOnlyTheOneThatMakesTheLockGoesAhead) {
    using testing_support::eventually;
    const std::string hook = "/var/standin/systemctl.run.QuillonRestartSourceFinder";
    ui.root().write(hook,
                    "#!/bin/sh\n"
                    "[ \"$1\" = stop ] || exit 0\n"
                    "touch \"$QUILLON_ROOT/var/held\"\n"
                    "while [ ! -e \"$QUILLON_ROOT/var/go\" ]; do sleep 0.05; done\n");
    chmod(ui.root().path(hook).c_str(), 0755);
    std::thread holder([&] {
        client->post_multipart("/settings",
                               upload("updateConfig", "update_configfile", "c.json", "\"x\""));
    });
    // The updates may start only when the finder's stop is known to hang; started earlier, one
    // could finish before the other arrived.
    ASSERT_TRUE(eventually([&] { return ui.root().exists("/var/held"); }, 45s));

    constexpr int kUpdates = 2;
    std::vector<std::optional<httplib::Result>> answers(kUpdates);
    std::vector<std::thread> updates;
    for (int i = 0; i < kUpdates; ++i)
        updates.emplace_back([&, i] {
            Client c(ui.port());
            c.set_session(client->session());
            answers[i].emplace(c.post_multipart(
                "/settings", upload("update", "update_file", "fw-" + std::to_string(i) + ".bin",
                                    "package " + std::to_string(i))));
        });
    // The handler's log line shows that an update got past the gate. Moving on by one after each
    // hit makes the search find the next line, not the same one.
    const auto past_the_gate = [&] {
        const std::string log = ui.log();
        std::size_t count = 0;
        for (std::size_t at = 0;
             (at = log.find("Handling request: updateHandler", at)) != std::string::npos; ++at)
            ++count;
        return count == kUpdates;
    };
    // The result is kept and asserted only after the joins. Leaving the test at this point would
    // destroy running threads, which ends the whole program, and the script would still wait for
    // its file.
    const bool both_past = eventually(past_the_gate, 45s);
    ui.root().write("/var/go", "");
    holder.join();
    for (std::thread& t : updates) t.join();
    ASSERT_TRUE(both_past) << ui.log();

    int went_ahead = -1;
    for (int i = 0; i < kUpdates; ++i) {
        const httplib::Result& answer = *answers[i];
        ASSERT_TRUE(answer) << i;
        // Here 302 does mean that the update went ahead: both requests were already in the handler
        // before either made the lock, so neither was redirected at the gate.
        if (answer->status == 302) {
            EXPECT_EQ(went_ahead, -1) << "a second update went ahead";
            EXPECT_EQ(answer->get_header_value("Location"), "/update-progress");
            went_ahead = i;
        } else {
            EXPECT_EQ(message_of(answer), "An update is in progress: this package was not used.");
            EXPECT_FALSE(ui.root().exists("/tmp/fw-" + std::to_string(i) + ".bin")) << i;
        }
    }
    ASSERT_NE(went_ahead, -1);
    EXPECT_EQ(ui.root().read(kPathFile), "/tmp/fw-" + std::to_string(went_ahead) + ".bin\n");
    EXPECT_EQ(count_calls("systemctl", R"(["stop","QuillonRunner"])"), 1u);
    EXPECT_EQ(count_calls("systemctl", R"(["start","QuillonUpdateRunner"])"), 1u);
}

// Whatever someone else left at the lock's name is no update under way: an
// update clears it and goes ahead, and what a link named stays untouched.
TEST_F(Uploads, AnUpdateGoesAheadPastWhatOthersLeftAtTheLocksName) {
    namespace fs = std::filesystem;
    const std::string lock = ui.root().path(kLock);
    ui.root().write("/etc/precious", "keep me");
    const struct {
        const char* what;
        std::function<void()> plant;
    } cases[] = {
        {"another user's file",
         [&] {
             ui.root().write(kLock, "");
             // Giving a file to another user needs root's rights, so this case depends on the test
             // running with them.
             ASSERT_EQ(chown(lock.c_str(), 65534, 65534), 0);
         }},
        {"a link", [&] { fs::create_symlink(ui.root().path("/etc/precious"), lock); }},
        {"an empty folder", [&] { fs::create_directory(lock); }},
    };
    for (const auto& c : cases) {
        // Clears what the previous pass left, whether file, link or folder. A link is removed
        // itself, not what it names.
        fs::remove_all(lock);
        c.plant();
        // The case's own name serves as the package's content, so the last check of the pass
        // cannot be met by an earlier package.
        auto r = send_package("fw.bin", c.what);
        ASSERT_TRUE(r) << c.what;
        EXPECT_EQ(r->get_header_value("Location"), "/update-progress") << c.what;
        struct stat st {};
        ASSERT_EQ(lstat(lock.c_str(), &st), 0) << c.what;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << c.what;
        // A regular file alone could still be the planted one; the owner shows that the server
        // made its own.
        EXPECT_EQ(st.st_uid, geteuid()) << c.what;
        EXPECT_EQ(ui.root().read("/tmp/fw.bin"), c.what);
    }
    EXPECT_EQ(ui.root().read("/etc/precious"), "keep me");
}

TEST_F(Uploads, RefusedNamesWriteNothingAndKeepTheEngineRunning) {
    // The names fall into groups: those with no usable last part (dir/.. ends in .., dir/ in
    // nothing), a hidden one, names the server uses in /tmp or that resemble them, and one with a
    // control character.
    const char* names[] = {
        "",
        ".",
        "..",
        "dir/..",
        "dir/",
        ".hidden",
        "quillon-update-lock",
        "quillon-update-package",
        "quillon-dec1-cap",
        "quillon-dec2-cap",
        "quillon-led-display",
        "quillon-upload-abc123",
        "quillon-web-ui.INFO",
        "fw\t.bin",
    };
    std::vector<std::string> refused(std::begin(names), std::end(names));
    // One byte more than the 255 that common Linux file systems allow for a name.
    refused.push_back(std::string(256, 'a'));
    const auto before = std::filesystem::directory_iterator(ui.root().path("/tmp"));
    // Counting all entries also catches a file stored under a changed name, which a check for the
    // refused name would miss.
    std::size_t files_before = std::distance(before, std::filesystem::directory_iterator());
    for (const std::string& name : refused) {
        auto r = send_package(name, "bytes");
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->status, 200) << name;
        // An empty filename is not held to this message.
        if (!name.empty()) {
            EXPECT_THAT(message_of(r), HasSubstr("cannot be stored under its name")) << name;
        }
    }
    const auto after = std::filesystem::directory_iterator(ui.root().path("/tmp"));
    EXPECT_EQ(std::distance(after, std::filesystem::directory_iterator()), files_before);
    EXPECT_FALSE(ui.root().exists(kLock));
    // Asking whether a unit is active is harmless; any other call would mean that the engine was
    // touched for a refused package.
    for (const std::string& call : unit_calls()) EXPECT_THAT(call, HasSubstr("is-active"));
}

TEST_F(Uploads, AFailedStoreOrRunnerStartLeavesNothingBehindAndRestartsTheEngine) {
    // A folder where the package should go: it cannot be replaced.
    std::filesystem::create_directories(ui.root().path("/tmp/fw.bin"));
    auto r = send_package("fw.bin", "bytes");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not store the update package.");
    EXPECT_FALSE(ui.root().exists(kLock));
    EXPECT_FALSE(ui.root().exists(kPathFile));
    EXPECT_THAT(ui.log(), HasSubstr("Could not save file.. "));

    // Only the update runner's unit fails. The engine's unit still answers normally, so its
    // restart can be seen below.
    ui.answer("systemctl", "", 1, "QuillonUpdateRunner");
    r = send_package("fw2.bin", "bytes");
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "Could not start the update.");
    EXPECT_FALSE(ui.root().exists(kLock));
    EXPECT_FALSE(ui.root().exists("/tmp/fw2.bin"));
    EXPECT_FALSE(ui.root().exists(kPathFile));
    EXPECT_THAT(ui.log(), HasSubstr("Could not start update (exit status 1)"));
    // The page still shows every setting.
    EXPECT_EQ(attribute_of(r->body, "short_name", "value"), "CAM 1");

    std::vector<std::string> units;
    for (const std::string& c : unit_calls())
        if (c.find("is-active") == std::string::npos) units.push_back(c);
    // The first two calls belong to the failed store: stop the engine, start it again. The other
    // three belong to the failed runner: stop the engine, try the runner, start the engine again.
    EXPECT_THAT(units, testing::ElementsAre(
                           R"(["stop","QuillonRunner"])", R"(["start","QuillonRunner"])",
                           R"(["stop","QuillonRunner"])", R"(["start","QuillonUpdateRunner"])",
                           R"(["start","QuillonRunner"])"));
}

TEST_F(Uploads, WithoutAFileNothingHappens) {
    auto r = client->post_multipart("/settings", {{"button", "update", "", ""}});
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r), "");
    for (const std::string& call : unit_calls()) EXPECT_THAT(call, HasSubstr("is-active"));
}

TEST_F(Uploads, NdiFilesReplaceTheFindersFilesWhole) {
    const struct {
        const char* button;
        const char* field;
        const char* target;
        bool restarts_finder;
    } cases[] = {
        {"updateConfig", "update_configfile", "/etc/ndi-config.json", true},
        {"updategroup", "update_groupfile", "/etc/ndi-group.json", false},
    };
    for (const auto& c : cases) {
        // The call log grows over both cases, so only the calls after this point belong to the
        // current one.
        const std::size_t calls_before = unit_calls().size();
        const std::string bytes = "\"studio\"\x00\xff" + binary(1000);
        // The browser's name plays no part in where the file goes.
        auto r = client->post_multipart("/settings",
                                        upload(c.button, c.field, "../quillon-passwd", bytes));
        EXPECT_EQ(r->status, 302) << c.button;
        EXPECT_EQ(r->get_header_value("Location"), "/update-progress");
        EXPECT_EQ(ui.root().read(c.target), bytes) << c.button;
        // The stored password still matches, so the posted filename did not lead the upload to the
        // password file.
        EXPECT_TRUE(webui::bcrypt_matches("letmein1", ui.root().read("/etc/quillon-passwd")));
        std::vector<std::string> units;
        const std::vector<std::string> all = unit_calls();
        for (std::size_t i = calls_before; i < all.size(); ++i)
            if (all[i].find("is-active") == std::string::npos) units.push_back(all[i]);
        if (c.restarts_finder) {
            // The finder is stopped and started for the addresses file; the group file causes
            // neither.
            EXPECT_THAT(units, testing::ElementsAre(R"(["stop","QuillonRestartSourceFinder"])",
                                                    R"(["start","QuillonRestartSourceFinder"])"));
        } else {
            EXPECT_THAT(units, testing::IsEmpty());
        }
    }
}

TEST_F(Uploads, AnNdiFileThatCannotBeStoredLeavesTheOldOne) {
    ui.root().write("/etc/ndi-group.json", "\"old\"");
    // 1 MiB plus one byte, 1048577 in all, is refused with 413 for its size alone.
    auto r = client->post_multipart(
        "/settings", upload("updategroup", "update_groupfile", "g.json", binary((1 << 20) + 1)));
    EXPECT_EQ(r->status, 413);
    EXPECT_THAT(r->body, HasSubstr("The file is too large for an NDI file."));
    std::filesystem::create_directories(ui.root().path("/etc/ndi-config.json"));
    r = client->post_multipart("/settings",
                               upload("updateConfig", "update_configfile", "c.json", "x"));
    EXPECT_EQ(message_of(r), "Could not store the NDI extra addresses file.");
    EXPECT_TRUE(message_is_error(r));
    EXPECT_EQ(ui.root().read("/etc/ndi-group.json"), "\"old\"");
    // A file that could not be stored is no reason to interrupt the finder.
    EXPECT_EQ(count_calls("systemctl", R"(["stop","QuillonRestartSourceFinder"])"), 0u);
}

TEST_F(Uploads, AStoredNdiFileTellsWhenTheFinderCannotBeRestarted) {
    // The failing unit does not undo the upload: the file stays stored, but the answer is a page
    // with an error instead of the redirect.
    ui.answer("systemctl", "", 1, "QuillonRestartSourceFinder");
    auto r = client->post_multipart(
        "/settings", upload("updateConfig", "update_configfile", "c.json", "\"10.0.0.7\""));
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(message_of(r),
              "NDI extra addresses file stored, but the source finder could not be restarted; it "
              "uses the file from its next search.");
    EXPECT_TRUE(message_is_error(r));
    EXPECT_EQ(ui.root().read("/etc/ndi-config.json"), "\"10.0.0.7\"");
}

TEST_F(Uploads, AnUploadLargerThanTheMemoryPartGoesThroughATemporaryFile) {
    // 40 MiB and 3 bytes: the odd remainder means that the last piece is not a full block, where a
    // copy loop could lose bytes.
    const std::string bytes = binary((40u << 20) + 3, 5);
    auto r = send_package("big.bin", bytes);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 302);
    // Compared with == inside EXPECT_TRUE, so a failure does not print 40 MiB of binary data.
    EXPECT_TRUE(ui.root().read("/tmp/big.bin") == bytes);
    // The temporary file went with the request.
    for (const auto& entry : std::filesystem::directory_iterator(ui.root().path("/tmp")))
        EXPECT_EQ(entry.path().filename().string().find("quillon-upload-"), std::string::npos);
}

// The server's memory for bodies is shared: each upload takes its room from it
// and gives it back when done. Each package here needs more than a third of it,
// so an upload that kept its room would leave the third one none and send it
// through a temporary file.
TEST_F(Uploads, LargeUploadsOneAfterAnotherAreEachKeptInMemory) {
    // A third of the memory plus 1 MiB. If two uploads kept their room, about a third less 2 MiB
    // would be left, too little for the third.
    const std::string bytes = binary(webui::kBodyMemory / 3 + (1u << 20), 11);
    FilesMade made(ui.root().path("/tmp"));
    for (const char* name : {"fw-1.bin", "fw-2.bin", "fw-3.bin"}) {
        // Without this the second package would meet the first one's lock and never be stored.
        std::filesystem::remove(ui.root().path(kLock));
        auto r = send_package(name, bytes);
        ASSERT_TRUE(r) << name;
        EXPECT_EQ(r->status, 302) << name;
        const std::string stored = std::string("/tmp/") + name;
        EXPECT_TRUE(ui.root().read(stored) == bytes) << name;
        std::filesystem::remove(ui.root().path(stored));
        // The watch reports a temporary file even if it is gone by now, which a listing of the
        // folder afterwards would miss. Each call covers only the current package.
        EXPECT_THAT(made.since(),
                    testing::Not(testing::Contains(testing::StartsWith("quillon-upload-"))))
            << name << " went through a temporary file";
    }
}

TEST_F(Uploads, TheRunnerStartedByTheUnitTakesTheUpdateToItsEnd) {
    // The stand-in systemctl starts the update runner like the unit does.
    std::filesystem::create_symlink(
        std::string(QUILLON_SOURCE_DIR) + "/standins/system/update-runner-unit",
        ui.root().path("/var/standin/systemctl.run.QuillonUpdateRunner"));
    ui.set_env("QUILLON_UPDATE_RUNNER_APP",
               testing_support::built_program("standins/system/quillon-update-runner"));
    ui.set_env("QUILLON_UPDATE_STEP_MS", "0");
    // A running process does not see later changes to the environment it was started with, so the
    // server has to start again to pass these values on.
    ui.stop();
    ui.start();
    // The fixture's client belongs to the server that was stopped; the new one gets its own
    // connection and login.
    client = std::make_unique<Client>(ui.port());
    ASSERT_TRUE(client->login("letmein1"));
    const std::string bytes = binary(200'000, 9);
    ASSERT_EQ(send_package("fw-3.bin", bytes)->status, 302);
    bool ended = false;
    // Waits up to 600 times 50 ms, about 30 seconds, for the lock to go, which is the sign that
    // the update is over.
    for (int i = 0; i < 600 && !ended; ++i) {
        ended = !ui.root().exists(kLock);
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    ASSERT_TRUE(ended);
    // The record names the package's path and its 200000 bytes, so the runner found the file
    // through the noted path and got it whole.
    EXPECT_THAT(ui.root().read("/var/update/installed"), HasSubstr(" /tmp/fw-3.bin 200000 "));
    // With the lock gone the update page leads away to the dashboard, and the settings page
    // answers again instead of redirecting.
    EXPECT_EQ(client->get("/update-progress")->get_header_value("Location"), "/dashboard");
    EXPECT_EQ(client->get("/settings")->status, 200);
}
