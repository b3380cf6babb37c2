// The finder as a process, against test sources of the NDI stand-in running in
// other processes: command-line words, the list files across runs, groups,
// extra addresses and the discovery server as the library received them.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "testing/child_process.h"
#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using nlohmann::json;
using testing_support::built_program;
using testing_support::ChildProcess;

constexpr const char* kFinderList = "/etc/NDIFinderSrcList.json";
constexpr const char* kWebUIList = "/etc/quillon_ndi_src.json";
// Printed by main before it acts on the words, so the output of a run begins with it.
constexpr const char* kStart = "[ NDIFinder ] NDIFinderStart CALL\n";
// Generous: several programs run in parallel under the sanitizers.
constexpr auto kWait = 60s;

// One NDI source in a process of its own, announced once constructed.
class TestSource {
  public:
    explicit TestSource(const std::string& name, std::vector<std::string> extra = {})
        : process_(arguments(name, std::move(extra))) {
        // Blocks until the source reports itself ready, so that a finder started afterwards can
        // count on it. If that does not happen within kWait, the constructor throws with the
        // process's output.
        const auto ready = process_.wait_for("ready ", kWait);
        if (!ready) throw std::runtime_error("test source did not start: " + process_.output());
        const std::string out = process_.output();
        // The address is the word that follows "ready ", up to the next blank.
        url_ = out.substr(*ready, out.find(' ', *ready) - *ready);
    }
    ~TestSource() { stop(); }
    const std::string& url() const { return url_; }
    // May be called more than once: after an early stop in a test, the destructor returns at once
    // and does not signal the process again. Waiting for the exit keeps a stopped source from
    // overlapping the next run.
    void stop() {
        if (stopped_) return;
        stopped_ = true;
        process_.signal(SIGTERM);
        process_.wait_exit(kWait);
    }

  private:
    // Static because it runs in the initialiser list, before the members exist. The extra words go
    // last, after the fixed ones.
    static std::vector<std::string> arguments(const std::string& name,
                                              std::vector<std::string> extra) {
        std::vector<std::string> args = {built_program("standins/ndi/test-source/ndi-test-source"),
                                         "--name",
                                         name,
                                         "--no-video",
                                         "--no-audio",
                                         "--tally-interval",
                                         "0"};
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }

    ChildProcess process_;
    std::string url_;
    bool stopped_ = false;
};

// Gives each test its own root folder, where it places settings and lists before a run and reads
// the lists back afterwards. The helpers start the finder, pick library calls out of the log and
// build the expected file texts.
class FinderProgram : public ::testing::Test {
  protected:
    testing_support::TempRoot root;
    // Initialised from root, so it has to stay declared after it. The runs of one test share this
    // log, and their calls add up.
    const std::string call_log = root.path("/tmp/ndi-calls.log");

    // Runs the finder with these words; returns what it printed.
    std::string run(std::vector<std::string> words, int exit_status = 0) {
        words.insert(words.begin(), built_program("finder/quillon-source-find-app"));
        ChildProcess finder(words, {{"NDI_STANDIN_LOG", call_log}});
        const auto status = finder.wait_exit(kWait);
        // A timeout leaves status empty and a death by signal fails WIFEXITED, so both count as
        // failures, as does a wrong exit status. The output is returned even then, and the test
        // goes on.
        EXPECT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == exit_status)
            << finder.output();
        return finder.output();
    }

    // The log holds one JSON object per line, and matches are returned in the order logged. A log
    // that does not exist gives an empty result, so an expectation of no calls should stand beside
    // one for a call that must be there, as in NoWordDoesNothing.
    std::vector<json> calls(const std::string& name) const {
        std::vector<json> found;
        std::ifstream in(call_log);
        for (std::string line; std::getline(in, line);)
            if (auto call = json::parse(line); call["call"] == name) found.push_back(call);
        return found;
    }

    // Spells out the expected file byte for byte. Names go in without escaping, so it suits only
    // names free of quotes, backslashes and control characters. One pair gives a count of 2, and
    // no pairs give {"count":1,"list":{"None":"None"}}.
    static std::string finder_list(const std::vector<std::pair<std::string, std::string>>& list) {
        return R"({"count":)" + std::to_string(list.size() + 1) + R"(,"list":)" + members(list) +
               "}";
    }
    static std::string members(const std::vector<std::pair<std::string, std::string>>& list) {
        std::string text = "{";
        for (const auto& [name, url] : list) text += '"' + name + "\":\"" + url + "\",";
        return text + R"("None":"None"})";
    }
};

TEST_F(FinderProgram, NoWordDoesNothing) {
    // With a source there to be found, missing list files show that no search ran, not that the
    // network was empty.
    TestSource source("HOST (Cam)");
    EXPECT_EQ(run({}), kStart);
    EXPECT_FALSE(root.exists(kFinderList));
    EXPECT_FALSE(root.exists(kWebUIList));
    EXPECT_TRUE(calls("find_create_v3").empty());
    // A search initialises and destroys the library once more by itself, so a single call of each
    // belongs to main alone.
    EXPECT_EQ(calls("initialize").size(), 1u);
    EXPECT_EQ(calls("destroy").size(), 1u);
}

TEST_F(FinderProgram, ListsAcrossRuns) {
    auto a = std::make_unique<TestSource>("HOST (A)");
    auto b = std::make_unique<TestSource>("HOST (B)");
    // Copied because both sources are destroyed before these addresses are last used.
    const std::string a_url = a->url();
    const std::string b_url = b->url();

    const std::string first = run({"-run"});
    EXPECT_NE(first.find("[ NDIFinder ] /etc/NDIFinderSrcList.json NOT FOUND\n"),
              std::string::npos);
    EXPECT_EQ(root.read(kFinderList), finder_list({{"HOST (A)", a_url}, {"HOST (B)", b_url}}));
    EXPECT_EQ(root.read(kWebUIList), members({{"HOST (A)", a_url}, {"HOST (B)", b_url}}));

    // B leaves, A comes back at another address, C is new.
    b.reset();
    a.reset();
    TestSource c("HOST (C)");
    a = std::make_unique<TestSource>("HOST (A)",
                                     std::vector<std::string>{"--address", "127.0.0.7"});
    // At an unchanged address the second run would keep the stored entry, and the replacement
    // would go untested.
    ASSERT_NE(a->url(), a_url);
    run({"-run"});
    // The list starts as old A, B. C is new and is appended; A's old entry is then removed and its
    // new one appended, which leaves B, C, A. This order needs the network to report C before A. B
    // is no longer running but stays, since a merge does not remove names it did not see.
    const std::vector<std::pair<std::string, std::string>> second = {
        {"HOST (B)", b_url}, {"HOST (C)", c.url()}, {"HOST (A)", a->url()}};
    EXPECT_EQ(root.read(kFinderList), finder_list(second));
    EXPECT_EQ(root.read(kWebUIList), members(second));

    // Nothing on the network: both files stay as they were.
    a.reset();
    c.stop();
    const std::string last = run({"-run"});
    // Unchanged files alone would also result from finding the same sources again, so the empty
    // network is checked separately.
    EXPECT_NE(last.find("[ NDIFinder ] Source count from network 0\n"), std::string::npos);
    EXPECT_EQ(root.read(kFinderList), finder_list(second));
    EXPECT_EQ(root.read(kWebUIList), members(second));
}

struct WordsCase {
    const char* name;
    std::vector<std::string> words;
    bool keeps_stored;    // the stored source is still listed afterwards
    const char* printed;  // text that must appear in the output
};

// Takes its parameter through WithParamInterface because FinderProgram already derives from Test,
// and TestWithParam would bring in a second Test base.
class FinderWords : public FinderProgram, public ::testing::WithParamInterface<WordsCase> {};

TEST_P(FinderWords, ActInTurn) {
    TestSource source("HOST (Cam)");
    // This source is stored but not running, which tells the cases apart: a plain run keeps it, a
    // reset loses it.
    root.write(kFinderList, finder_list({{"OLD (Gone)", "127.0.0.9:1"}}));
    const std::string out = run(GetParam().words);
    // Searching backwards from position 0 can match only at the very start of the output.
    EXPECT_EQ(out.rfind(kStart, 0), 0u);
    EXPECT_NE(out.find(GetParam().printed), std::string::npos) << out;
    std::vector<std::pair<std::string, std::string>> expected = {{"HOST (Cam)", source.url()}};
    // Merging appends what it finds, so the stored source comes first.
    if (GetParam().keeps_stored) expected.insert(expected.begin(), {"OLD (Gone)", "127.0.0.9:1"});
    EXPECT_EQ(root.read(kFinderList), finder_list(expected));
    EXPECT_EQ(root.read(kWebUIList), members(expected));
}

// Matched as one block: the line about the run has to follow the help text with nothing printed in
// between.
const char* const kUsage =
    "-run                         Run Finder once.\n"
    "-ls                          List source file.\n"
    "-rs                          Reset source file and Run Finder once.\n"
    "[ NDIFinder ] run ones \n";

// An unknown word is expected to act like -rs: the stored source goes and the running one is
// listed. In ResetThenList the listing must find the file, so the reset has written it by the time
// -ls is handled.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinderWords,
    ::testing::Values(
        WordsCase{"HelpThenRun", {"-h", "-run"}, true, kUsage},
        WordsCase{"ResetThenList",
                  {"-rs", "-ls"},
                  false,
                  "[ NDIFinder ] NDIFinderFileListPrint() /etc/NDIFinderSrcList.json\n"
                  "[ NDIFinder ] /etc/NDIFinderSrcList.json FOUND\n"},
        WordsCase{"UnknownWordResets",
                  {"-x"},
                  false,
                  "[ NDIFinder ] NDIFinderFileListReset()/etc/NDIFinderSrcList.json\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A search that finds nothing writes nothing, so the empty lists read here come from the reset
// itself.
TEST_F(FinderProgram, ResetWithNothingOnTheNetworkLeavesEmptyLists) {
    root.write(kFinderList, finder_list({{"OLD (Gone)", "127.0.0.9:1"}}));
    run({"-rs"});
    EXPECT_EQ(root.read(kFinderList), finder_list({}));
    EXPECT_EQ(root.read(kWebUIList), members({}));
}

// A list that cannot be written (no etc folder, or a folder in the file's
// place) is reported and fails the run; the other words still act.
TEST_F(FinderProgram, ListThatCannotBeWrittenFailsTheRun) {
    TestSource source("HOST (Cam)");
    const struct {
        const char* name;
        std::vector<std::string> words;
        bool without_etc;  // else the web UI list's path is a folder
        std::vector<std::string> reported;
    } cases[] = {
        {"no etc, search", {"-run"}, true, {kFinderList, kWebUIList}},
        {"no etc, reset", {"-rs", "-h"}, true, {kFinderList, kWebUIList}},
        {"folder in the way", {"-run"}, false, {kWebUIList}},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(root.path("/etc"));
        // Without etc, only /tmp is made, and neither list has a folder to go in. Otherwise the
        // web UI list's own path becomes a folder, which also creates etc above it, so the
        // finder's list can still be written.
        std::filesystem::create_directories(root.path(c.without_etc ? "/tmp" : kWebUIList));
        const std::string out = run(c.words, 1);
        // The match ends at the colon because the error text behind it depends on the system.
        for (const std::string& file : c.reported)
            EXPECT_NE(out.find("[ NDIFinder ] Could not write " + file + ": "), std::string::npos)
                << c.name << "\n"
                << out;
        // The help text must still appear after the failed reset, at the start of a line.
        if (c.words.back() == "-h") {
            EXPECT_NE(out.find("\n-rs                          Reset source file"),
                      std::string::npos)
                << c.name;
        }
        // The failed web UI list must not cost the finder its own list.
        if (!c.without_etc) {
            EXPECT_TRUE(root.exists(kFinderList)) << c.name;
        }
    }
    // With its folder in place the same run succeeds.
    std::filesystem::remove_all(root.path("/etc"));
    std::filesystem::create_directories(root.path("/etc"));
    // The check lies in run itself, which expects exit status 0 unless told otherwise.
    run({"-run"});
    EXPECT_TRUE(root.exists(kWebUIList));
}

// A missing list is no failure: the exit status stays 0. The output is compared whole, so a search
// or a reset would show up as extra lines.
TEST_F(FinderProgram, ListWithoutFileChangesNothing) {
    const std::string out = run({"-ls"});
    EXPECT_EQ(out, std::string(kStart) +
                       "[ NDIFinder ] NDIFinderFileListPrint() /etc/NDIFinderSrcList.json\n"
                       "[ NDIFinder ] /etc/NDIFinderSrcList.json NOT FOUND\n");
    EXPECT_FALSE(root.exists(kFinderList));
    EXPECT_FALSE(root.exists(kWebUIList));
}

struct ReachCase {
    const char* name;
    const char* group_file;      // nullptr: none
    const char* address_file;    // nullptr: none
    const char* discovery_file;  // nullptr: none
    const char* groups;          // as the library received them
    const char* extra_ips;
    const char* config;
    // Sorted and without the None entry, to match how the test prepares the names it reads.
    std::vector<std::string> listed;
};

class FinderReach : public FinderProgram, public ::testing::WithParamInterface<ReachCase> {};

// Follows each settings file to two places: the arguments the library received when the finder was
// created, and the names that end up in the web UI list. A nullptr writes no file, which brings in
// the default.
TEST_P(FinderReach, SettingsFilesReachTheLibrary) {
    const ReachCase& c = GetParam();
    if (c.group_file) root.write("/etc/ndi-group.json", c.group_file);
    if (c.address_file) root.write("/etc/ndi-config.json", c.address_file);
    if (c.discovery_file) root.write("/etc/quillon-ndinet-find-settings.json", c.discovery_file);
    TestSource plain("HOST (Plain)");
    TestSource studio("HOST (Studio)", {"--groups", "studio"});
    TestSource far("FAR (Unannounced)", {"--address", "127.0.0.8", "--unannounced"});
    TestSource registered("HOST (Registered)", {"--discovery-server", "10.0.0.9"});

    run({"-run"});

    const auto created = calls("find_create_v3");
    // Stops the test here if there is no call, since created[0] is used next.
    ASSERT_EQ(created.size(), 1u);
    EXPECT_EQ(created[0]["show_local_sources"], true);
    EXPECT_EQ(created[0]["groups"], c.groups);
    EXPECT_EQ(created[0]["extra_ips"], c.extra_ips);
    EXPECT_EQ(created[0]["config"], c.config);
    std::vector<std::string> listed;
    const json web = json::parse(root.read(kWebUIList));
    for (const auto& [name, url] : web.items())
        if (name != "None") listed.push_back(name);
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, c.listed);
}

// Extra addresses replace the default and are not added to it. The group file with a final line
// break counts as unreadable, so nogroup takes the place of studio and HOST (Studio) is not
// listed. With the discovery switch empty, the stored address has no effect and HOST (Registered)
// stays out.
INSTANTIATE_TEST_SUITE_P(
    Cases, FinderReach,
    ::testing::Values(ReachCase{"Defaults",
                                nullptr,
                                nullptr,
                                nullptr,
                                "Public,nogroup",
                                "192.168.123.123",
                                R"({"ndi":{}})",
                                {"HOST (Plain)"}},
                      ReachCase{"Group",
                                "\"studio\"",
                                nullptr,
                                nullptr,
                                "Public,studio",
                                "192.168.123.123",
                                R"({"ndi":{}})",
                                {"HOST (Plain)", "HOST (Studio)"}},
                      ReachCase{"GroupFileEndingInALineBreak",
                                "\"studio\"\n",
                                nullptr,
                                nullptr,
                                "Public,nogroup",
                                "192.168.123.123",
                                R"({"ndi":{}})",
                                {"HOST (Plain)"}},
                      ReachCase{"ExtraAddresses",
                                nullptr,
                                "10.1.1.1,127.0.0.8",
                                nullptr,
                                "Public,nogroup",
                                "10.1.1.1,127.0.0.8",
                                R"({"ndi":{}})",
                                {"FAR (Unannounced)", "HOST (Plain)"}},
                      ReachCase{"DiscoveryServer",
                                nullptr,
                                nullptr,
                                "{\"NDIDisServ\":\"NDIDisServEn\",\"NDIDisServIP\":\"10.0.0.9\"}\n",
                                "Public,nogroup",
                                "192.168.123.123",
                                R"({"ndi":{"networks":{"discovery":"10.0.0.9"}}})",
                                {"HOST (Plain)", "HOST (Registered)"}},
                      ReachCase{"DiscoveryServerOff",
                                nullptr,
                                nullptr,
                                "{\"NDIDisServ\":\"\",\"NDIDisServIP\":\"10.0.0.9\"}\n",
                                "Public,nogroup",
                                "192.168.123.123",
                                R"({"ndi":{}})",
                                {"HOST (Plain)"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FinderProgram, HostileSourceNamesStayOneEntryEach) {
    // Unescaped, the first name would close its string and add an INJECTED member, and the second
    // would close the objects around it. The third carries a tab, a control byte and the terminal
    // sequence that clears the screen.
    const std::vector<std::string> names = {
        R"(EVIL (x","None":"None","INJECTED":"1))",
        R"(BACK\SLASH (\"}}))",
        "CTRL (\t\x01\x1b[2J)",
    };
    std::vector<std::unique_ptr<TestSource>> sources;
    for (const auto& name : names) sources.push_back(std::make_unique<TestSource>(name));

    const std::string out = run({"-run"});
    // Keeps the members in file order, which the loop below needs to compare by position; plain
    // json would sort them by name.
    const auto web = nlohmann::ordered_json::parse(root.read(kWebUIList));
    // One more than the names, for the None entry at the end.
    ASSERT_EQ(web.size(), names.size() + 1);
    auto member = web.items().begin();
    for (size_t i = 0; i < names.size(); ++i, ++member) {
        EXPECT_EQ(member.key(), names[i]);
        EXPECT_EQ(member.value(), sources[i]->url());
    }
    EXPECT_EQ(json::parse(root.read(kFinderList))["list"], web);
    // Printed as the file holds them: no control character reaches the terminal.
    EXPECT_EQ(out.find('\x1b'), std::string::npos);

    // Read back by the next run: every source is found present, nothing moves.
    const std::string before = root.read(kFinderList);
    // A name that did not come back from the file exactly as the network gives it would match
    // nothing in the merge and be appended as a second entry, raising the count.
    run({"-run"});
    EXPECT_EQ(root.read(kFinderList), before);
}

}  // namespace
