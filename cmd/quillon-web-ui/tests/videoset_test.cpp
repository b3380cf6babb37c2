// The outputs and sources page: the files it writes, read back by the web UI
// and by the decoder's and the finder's own readers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <thread>
#include <tuple>

#include "NdiReceiver.h"
#include "json_settings.h"
#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;
using testing::Not;

namespace {

constexpr const char* kDevice = "/etc/quillon-device-settings.json";
constexpr const char* kDec1 = "/etc/quillon-dec1-settings.json";
constexpr const char* kDec2 = "/etc/quillon-dec2-settings.json";
// Holds one word for the finder, such as "-rs" for a search that resets the list or "-run" for a
// plain one. Both outputs share this file.
constexpr const char* kFinderWord = "/etc/ndi_src_find_param";
constexpr const char* kFinderRestart = R"(["restart","QuillonRestartSourceFinder"])";

// Every file the page may write.
const char* const kOwnedFiles[] = {
    kDevice,
    kDec1,
    kDec2,
    "/etc/quillon-source1-name",
    "/etc/quillon-source1-ip",
    "/etc/quillon-source1-name-decfailover",
    "/etc/quillon-source1-ip-decfailover",
    "/etc/quillon-source2-name",
    "/etc/quillon-source2-ip",
    "/etc/quillon-source2-name-decfailover",
    "/etc/quillon-source2-ip-decfailover",
    "/tmp/quillon-dec1-cap",
    "/tmp/quillon-dec2-cap",
    kFinderWord,
};

// Gives just the permission bits, and 0 when the file cannot be examined, so a missing file fails
// each comparison with a real mode.
mode_t file_mode(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// The mask can be read only by setting it, so it is set to 0 and put back at once. It belongs to
// the whole process: a file that another thread created between the two calls would be made
// without a mask.
mode_t current_umask() {
    const mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// Needed for names with quotes or blanks in a form body: a blank becomes %20 and a quote %22.
std::string encode(const std::string& text) { return httplib::detail::encode_query_param(text); }

// The server is not running until a test calls start_and_login(), which leaves room to store files
// first. What a post did is then judged by the files below the test's root, the systemctl calls
// and the page sent back.
class Videoset : public LoggedInTest {
  protected:
    httplib::Result post(const std::string& body) { return client->post("/videoset", body); }
    // Headers a page of this server sends with a form of its own.
    httplib::Headers browser_headers() const {
        // Origin must name the same host and port as Host, and the cookie carries the session of
        // the logged-in client. A bare httplib client sends neither the Origin nor the cookie by
        // itself.
        const std::string host = "127.0.0.1:" + std::to_string(ui.port());
        return {{"Host", host},
                {"Origin", "http://" + host},
                {"Cookie", "QuillonSession=" + client->session()}};
    }
    // Counts from the start of the test; a restart that failed counts too.
    std::size_t finder_restarts() const { return count_calls("systemctl", kFinderRestart); }
};

TEST_F(Videoset, GetRendersStoredValuesAndWritesNothing) {
    ui.root().write(kDevice, R"({"Oled":"On","mode":"Decode"})");
    ui.root().write(kDec2, R"({"ColorSpace":"YUV"})");
    ui.root().write("/etc/quillon-source1-name", "STUDIO (Cam 1)");
    // An empty file here and a missing one for output 2's failover name below: the page must show
    // None for both.
    ui.root().write("/etc/quillon-source1-ip", "");
    start_and_login();
    auto page = client->get("/videoset");
    ASSERT_EQ(page->status, 200);
    EXPECT_THAT(page->body, HasSubstr(R"(id="Oled" name="Oled" data-current="On")"));
    EXPECT_THAT(page->body, HasSubstr(R"(id="mode" name="mode" data-current="Decode")"));
    EXPECT_THAT(page->body, HasSubstr(R"(name="hdmi2csc" data-current="YUV")"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="hdmi1-current-name">STUDIO (Cam 1)</dd>)"));
    // An empty or missing source file shows the system's word for no source.
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="hdmi1-current-ip">None</dd>)"));
    EXPECT_THAT(page->body, HasSubstr(R"(<dd id="hdmi2-fo-current-name">None</dd>)"));
    EXPECT_THAT(page->body, HasSubstr("<title>Videoset - "));
    // Whatever is not in this set did not exist before the request and must not exist after it.
    const std::set<std::string> stored = {kDevice, kDec2, "/etc/quillon-source1-name",
                                          "/etc/quillon-source1-ip"};
    for (const char* file : kOwnedFiles)
        if (!stored.contains(file)) {
            EXPECT_FALSE(ui.root().exists(file)) << file;
        }
    // A save would add the missing keys and a final newline, so equal bytes prove that showing the
    // page did not rewrite the file.
    EXPECT_EQ(ui.root().read(kDevice), R"({"Oled":"On","mode":"Decode"})");
    EXPECT_EQ(finder_restarts(), 0u);
}

// One post and its effect on one file. A post may touch other files as well; a case looks at its
// own file alone.
struct FileCase {
    // Becomes part of the test's name, so it must be unique in the suite and made of letters and
    // digits.
    const char* name;
    const char* stored;  // nullptr: no file before
    const char* body;
    const char* file;
    const char* expected;  // nullptr: the file is not written
};

// GoogleTest finds this function by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const FileCase& c, std::ostream* os) { *os << c.name; }

class VideosetFiles : public Videoset, public testing::WithParamInterface<FileCase> {};

TEST_P(VideosetFiles, WrittenByteForByte) {
    const FileCase& c = GetParam();
    // Stored before the server starts, so the post meets a file that was there from the beginning.
    if (c.stored != nullptr) ui.root().write(c.file, c.stored);
    start_and_login();
    ASSERT_EQ(post(c.body)->status, 200);
    if (c.expected == nullptr) {
        if (c.stored == nullptr)
            EXPECT_FALSE(ui.root().exists(c.file));
        else
            EXPECT_EQ(ui.root().read(c.file), c.stored);
        return;
    }
    // The whole content is compared, so key order, escapes and the final newline all count.
    EXPECT_EQ(ui.root().read(c.file), c.expected);
}

// Settings files are one JSON object with sorted keys and a final newline; the one-line files have
// no newline. A save fills the full key set: posting "Osd=On&mode=" over
// {"Osd":"Off","mode":"Decode","stray":"x"} changes Osd, keeps Decode since an empty value changes
// nothing, drops stray and adds the seven missing keys as empty texts. Sources differ: with its
// button at the exact value, an empty field does empty the file, and without the button nothing is
// written.
INSTANTIATE_TEST_SUITE_P(
    Formats, VideosetFiles,
    testing::Values(
        FileCase{
            "AllDeviceKeysInByteOrder", nullptr,
            "mode=g&videooutput=i&AnalogAudioInGain=1&AnalogAudioOutGain=2&"
            "AnalogAudiooutputselect=c&Oled=e&videoinput=h&Osd=f&HdmiTimeout=d",
            kDevice,
            R"({"AnalogAudioInGain":"1","AnalogAudioOutGain":"2","AnalogAudiooutputselect":"c",)"
            R"("HdmiTimeout":"d","Oled":"e","Osd":"f","mode":"g","videoinput":"h",)"
            R"("videooutput":"i"})"
            "\n"},
        FileCase{"OneDeviceValueWritesAllNineKeys", nullptr, "Oled=On", kDevice,
                 R"({"AnalogAudioInGain":"","AnalogAudioOutGain":"","AnalogAudiooutputselect":"",)"
                 R"("HdmiTimeout":"","Oled":"On","Osd":"","mode":"","videoinput":"",)"
                 R"("videooutput":""})"
                 "\n"},
        FileCase{"MergedWithStoredDroppingOtherKeys",
                 R"({"Osd":"Off","mode":"Decode","stray":"x"})", "Osd=On&mode=", kDevice,
                 R"({"AnalogAudioInGain":"","AnalogAudioOutGain":"","AnalogAudiooutputselect":"",)"
                 R"("HdmiTimeout":"","Oled":"","Osd":"On","mode":"Decode","videoinput":"",)"
                 R"("videooutput":""})"
                 "\n"},
        FileCase{"SameValueAgainWritesNothing", R"({"Osd":"On"})", "Osd=On", kDevice, nullptr},
        FileCase{"EmptyValueNeverClears", R"({"Osd":"On"})", "Osd=", kDevice, nullptr},
        FileCase{"TextEscapedHtmlSafe", nullptr, "HdmiTimeout=%3Cb%3E%26", kDevice,
                 R"({"AnalogAudioInGain":"","AnalogAudioOutGain":"","AnalogAudiooutputselect":"",)"
                 R"("HdmiTimeout":"\u003cb\u003e\u0026","Oled":"","Osd":"","mode":"",)"
                 R"("videoinput":"","videooutput":""})"
                 "\n"},
        FileCase{"Output1Settings", nullptr,
                 "glowmode=TallyOn&hdmi1csc=YUV&NDIAudio=NDIAudioEn&delfs=CaptureSS", kDec1,
                 R"({"ColorSpace":"YUV","NDIAudio":"NDIAudioEn","ScreenSaverMode":"CaptureSS",)"
                 R"("TallyMode":"TallyOn"})"
                 "\n"},
        FileCase{"Output1SettingsLeaveOutput2Alone", nullptr, "glowmode=TallyOn", kDec2, nullptr},
        FileCase{"Output2Settings", nullptr,
                 "hdmi2glowmode=VideoMode&hdmi2csc=RGB&hdmi2NDIAudio=x&hdmi2delfs=BlackSS", kDec2,
                 R"({"ColorSpace":"RGB","NDIAudio":"x","ScreenSaverMode":"BlackSS",)"
                 R"("TallyMode":"VideoMode"})"
                 "\n"},
        FileCase{"Output2SettingsLeaveOutput1Alone", nullptr, "hdmi2glowmode=TallyOn", kDec1,
                 nullptr},
        FileCase{"SourceChange", nullptr,
                 "change_hdmi1_source_button=hdmi1_change_source&hdmi1_source_name=STUDIO+%28Cam+"
                 "1%29&hdmi1_source_ip=127.0.0.1%3A5961",
                 "/etc/quillon-source1-name", "STUDIO (Cam 1)"},
        FileCase{"SourceChangeAddress", nullptr,
                 "change_hdmi1_source_button=hdmi1_change_source&hdmi1_source_name=A&hdmi1_"
                 "source_ip=127.0.0.1%3A5961",
                 "/etc/quillon-source1-ip", "127.0.0.1:5961"},
        FileCase{"SourceButtonWithEmptyFieldsTruncates", "OLD",
                 "change_hdmi1_source_button=hdmi1_change_source", "/etc/quillon-source1-name", ""},
        FileCase{"SourceFieldsWithoutTheButtonWriteNothing", "OLD", "hdmi1_source_name=NEW",
                 "/etc/quillon-source1-name", nullptr},
        FileCase{"ButtonNeedsItsExactValue", "OLD",
                 "change_hdmi1_source_button=hdmi1_change_sourcex&hdmi1_source_name=NEW",
                 "/etc/quillon-source1-name", nullptr},
        FileCase{"FailoverSource", nullptr,
                 "change_fo_source_button=change_fo_source&fo_source_name=B&fo_source_ip=None",
                 "/etc/quillon-source1-name-decfailover", "B"},
        FileCase{"Output2Source", nullptr,
                 "change_hdmi2_source_button=hdmi2_change_source&hdmi2_source_name=C&hdmi2_"
                 "source_ip=host.example%3A5961",
                 "/etc/quillon-source2-ip", "host.example:5961"},
        FileCase{"Output2FailoverSource", nullptr,
                 "hdmi2_change_fo_source_button=hdmi2_change_fo_source&hdmi2_fo_source_name=D",
                 "/etc/quillon-source2-name-decfailover", "D"},
        FileCase{"Capture1", nullptr, "dec_cap_button=dec_cap", "/tmp/quillon-dec1-cap", "dec_cap"},
        FileCase{"Capture2", nullptr, "hdmi2_dec_cap_button=hdmi2_dec_cap", "/tmp/quillon-dec2-cap",
                 "hdmi2_dec_cap"},
        FileCase{"CaptureWrongValue", nullptr, "dec_cap_button=hdmi2_dec_cap",
                 "/tmp/quillon-dec1-cap", nullptr},
        FileCase{"ResetSearch", nullptr, "add_new_sources=rst_sources", kFinderWord, "-rs"},
        FileCase{"FailoverSearch", nullptr, "add_new_fo_sources=new_fo_sources", kFinderWord,
                 "-run"},
        FileCase{"Output2ResetSearch", nullptr, "hdmi2_add_new_fo_sources=hdmi2_rst_fo_sources",
                 kFinderWord, "-rs"},
        FileCase{"Output2Search", nullptr, "hdmi2_add_new_sources=hdmi2_new_sources", kFinderWord,
                 "-run"},
        FileCase{"RefreshLeavesTheWord", "-rs", "hdmi1_refresh_source_list=hdmi1_new_sources",
                 kFinderWord, nullptr}),
    [](const testing::TestParamInfo<FileCase>& info) { return info.param.name; });

// One post that must be refused, the file it would have changed and the text that explains the
// refusal.
struct RefusedCase {
    const char* name;
    // A std::string, not a pointer as in the other fields, because one case builds its body at run
    // time from 65 letters.
    std::string body;
    const char* file;     // kept as stored
    const char* message;  // shown on the page
};

void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class VideosetRefused : public Videoset, public testing::WithParamInterface<RefusedCase> {};

TEST_P(VideosetRefused, KeepsTheStoredFileAndSaysWhy) {
    const RefusedCase& c = GetParam();
    // The same marker goes into settings files too, where it is not valid JSON: a refused post
    // must leave even such content alone.
    ui.root().write(c.file, "STORED");
    start_and_login();
    auto page = post(c.body);
    ASSERT_EQ(page->status, 200);
    // Looks for a part of the page, so a case may give just the beginning of a longer message, as
    // the one for the gain does.
    EXPECT_THAT(page->body, HasSubstr(c.message));
    EXPECT_EQ(ui.root().read(c.file), "STORED");
}

// One bad value refuses its whole form: a valid Oled is not saved beside a gain of 101, and a
// valid source name is not stored beside an address without a port. For that reason the file
// checked is often not the bad field's own. A line break in a name, a tab in a setting, a quote
// and a backslash each have a case, and a setting of 65 bytes is the shortest one past the limit
// of 64.
INSTANTIATE_TEST_SUITE_P(
    BadValues, VideosetRefused,
    testing::Values(
        RefusedCase{"AddressWithoutPort",
                    "change_hdmi1_source_button=hdmi1_change_source&hdmi1_source_name=A&"
                    "hdmi1_source_ip=10.0.0.5",
                    "/etc/quillon-source1-name",
                    "Output 1 source not changed: the address must be host:port."},
        RefusedCase{"AddressWithOptionLikeHost",
                    "change_fo_source_button=change_fo_source&fo_source_name=A&"
                    "fo_source_ip=-rf%3A80",
                    "/etc/quillon-source1-ip-decfailover",
                    "Output 1 failover source not changed: the address must be host:port."},
        RefusedCase{"NameWithLineBreak",
                    "change_hdmi2_source_button=hdmi2_change_source&hdmi2_source_name=A%0AB",
                    "/etc/quillon-source2-name",
                    "Output 2 source not changed: the name holds a control character."},
        RefusedCase{"GainOutOfRange", "Oled=On&AnalogAudioInGain=101", kDevice,
                    "Device settings not saved: AnalogAudioInGain must be a whole percentage"},
        RefusedCase{"SettingWithControlCharacter", "delfs=Black%09SS", kDec1,
                    "Output 1 settings not saved: delfs holds a control character."},
        RefusedCase{"SettingOf65Bytes", "hdmi2delfs=" + std::string(65, 'S'), kDec2,
                    "Output 2 settings not saved: hdmi2delfs is longer than 64 bytes."},
        RefusedCase{"SettingWithAQuote", "hdmi1csc=NDIAudio%22%3ANDIAudioEn", kDec1,
                    "Output 1 settings not saved: hdmi1csc holds a quote or a backslash."},
        RefusedCase{"SettingWithAnotherKeysName", "hdmi1csc=NDIAudioxxxNDIAudioEn", kDec1,
                    "Output 1 settings not saved: hdmi1csc holds the name of another setting."},
        RefusedCase{"DeviceSettingWithABackslash", "Osd=a%5Cb", kDevice,
                    "Device settings not saved: Osd holds a quote or a backslash."}),
    [](const testing::TestParamInfo<RefusedCase>& info) { return info.param.name; });

// Each restart of the unit notes the finder's word it finds and fails, as the
// unit would when the finder cannot run.
TEST_F(Videoset, SearchButtonsRestartTheFinderUnitInOrder) {
    // The word that the refresh button must find and leave as it is, since refreshing does not
    // store one of its own.
    ui.root().write(kFinderWord, "-ls");
    const std::string hook =
        ui.root().path("/var/standin/systemctl.run.QuillonRestartSourceFinder");
    // Appends the current word and a newline on each run, so the file becomes a record of the runs
    // in order. The exit status of 1 makes each restart fail, which must not stop the searches
    // after it.
    ui.root().write("/var/standin/systemctl.run.QuillonRestartSourceFinder",
                    "#!/bin/sh\n"
                    "{ cat \"$QUILLON_ROOT/etc/ndi_src_find_param\"; echo; } >> "
                    "\"$QUILLON_ROOT/var/standin/finder-words\"\n"
                    "exit 1\n");
    // The script is run as a program, so it needs the execute bits.
    ASSERT_EQ(chmod(hook.c_str(), 0755), 0);
    start_and_login();
    // Buttons of both outputs in one request, posted in another order than the
    // page handles them: output 1's refresh (the word as it stood), its
    // failover search, its main search, then output 2's search; each restarts
    // the unit once, with its own word. A failed restart is logged and the
    // page still shows.
    auto page = post(
        "hdmi2_add_new_sources=hdmi2_rst_sources&add_new_sources=new_sources&"
        "add_new_fo_sources=rst_fo_sources&hdmi1_refresh_source_list=hdmi1_new_sources");
    ASSERT_EQ(page->status, 200);
    EXPECT_EQ(finder_restarts(), 4u);
    // Line by line: the refresh of output 1 finds the old -ls, its failover reset stores -rs, its
    // main search -run, and the reset of output 2 -rs. Had the words all been stored before the
    // restarts, the same word would stand in each line.
    EXPECT_EQ(ui.root().read("/var/standin/finder-words"), "-ls\n-rs\n-run\n-rs\n");
    EXPECT_TRUE(ui.logged("Could not run quillon-source-find-app (exit status 1)"));
}

// The finder takes its word from the file: without the new word it would run
// a search that was not asked for, so it is not started.
TEST_F(Videoset, ASearchWhoseWordCannotBeStoredIsNotStarted) {
    // A folder at the word's path cannot be replaced by a file, so storing the word fails.
    std::filesystem::create_directories(ui.root().path(kFinderWord));
    start_and_login();
    // One button from each output, a reset and a plain search, so that both ways to the finder are
    // covered.
    for (const char* body :
         {"add_new_sources=rst_sources", "hdmi2_add_new_fo_sources=hdmi2_new_fo_sources"}) {
        auto page = post(body);
        ASSERT_EQ(page->status, 200) << body;
        EXPECT_EQ(message_of(page),
                  "The source search could not be started: the finder's search word could not be "
                  "stored.")
            << body;
        EXPECT_TRUE(message_is_error(page)) << body;
    }
    EXPECT_EQ(finder_restarts(), 0u);
    EXPECT_TRUE(ui.logged("Could not change ndi_src_find_param"));
}

// A search runs for seconds: the other settings do not wait for it.
TEST_F(Videoset, SettingsAreSavedWhileASearchRuns) {
    namespace fs = std::filesystem;
    // Sleeping 0.1 seconds up to 200 times, the script ends by itself after some 20 seconds even
    // if it is not released, so a failing test does not hang on it.
    const char* hook = "/var/standin/systemctl.run.QuillonRestartSourceFinder";
    // Runs until the test releases it, and leaves a mark when it ends.
    ui.root().write(hook,
                    "#!/bin/sh\n"
                    "touch \"$QUILLON_ROOT/var/search-started\"\n"
                    "for i in $(seq 200); do\n"
                    "  [ -e \"$QUILLON_ROOT/var/search-release\" ] && break; sleep 0.1\n"
                    "done\n"
                    "touch \"$QUILLON_ROOT/var/search-ended\"\n");
    fs::permissions(ui.root().path(hook), fs::perms(0755));
    start_and_login();
    // The post does not return until the search ends, so it needs a thread of its own. It also
    // uses its own client, with the same session, and leaves the first one free for the save.
    std::thread search([&] {
        Client searcher(ui.port());
        searcher.set_session(client->session());
        searcher.post("/videoset", "add_new_sources=new_sources");
    });
    // Waits up to 30 seconds, 600 times 50 ms, for the script's first mark. Saving before that
    // could pass without a search running at all.
    for (int i = 0; i < 600 && !ui.root().exists("/var/search-started"); ++i)
        std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(ui.root().exists("/var/search-started"));
    auto r = client->post("/settings", "button=misc&short_name=Studio&brightness=low");
    // Checked directly after the save returns: with no end mark yet, the search was still running
    // and the save cannot have waited for it.
    EXPECT_FALSE(ui.root().exists("/var/search-ended")) << "the save waited for the search";
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(ui.root().read("/etc/quillon-shortname"), "Studio");
    // Lets the script leave its loop; without this the join below would wait until the script
    // gives up.
    ui.root().write("/var/search-release", "");
    search.join();
}

// Every form of the page says what it did, also when there was nothing to do.
TEST_F(Videoset, TellsWhatEachFormDid) {
    // Gives the first post a stored value to repeat, which makes it a save without a change.
    ui.root().write(kDevice, R"({"Osd":"On"})");
    start_and_login();
    // The order matters, since all posts go to the same server and files: Osd=On is unchanged only
    // while the stored On stands, and the next post turns it to Off. The last body mixes a refused
    // setting with a valid capture: both messages appear, one after the other, the capture is
    // still carried out and the whole counts as an error.
    expect_messages(
        *client, "/videoset",
        {
            {"mode=&Osd=On&settings_save=device",
             "Device settings unchanged: choose a new value before saving.", false},
            {"Osd=Off&settings_save=device", "Device settings saved.", false},
            {"hdmi2csc=YUV&settings_save=hdmi2", "Output 2 settings saved.", false},
            {"change_hdmi1_source_button=hdmi1_change_source&hdmi1_source_name=STUDIO+%28A%29&"
             "hdmi1_source_ip=127.0.0.1%3A5961",
             "Output 1 source set to STUDIO (A).", false},
            {"change_fo_source_button=change_fo_source",
             "Output 1 failover source cleared: the output has none now.", false},
            {"hdmi2_dec_cap_button=hdmi2_dec_cap", "Frame capture of output 2 requested.", false},
            {"add_new_sources=new_sources", "Source search started; the lists show what it finds.",
             false},
            {"Osd=x%22&dec_cap_button=dec_cap",
             "Device settings not saved: Osd holds a quote or a backslash. Frame capture of output "
             "1 "
             "requested.",
             true},
        });
}

TEST_F(Videoset, PostedValuesWinOverTheQuery) {
    start_and_login();
    // A plain httplib client, because the fixture's post() sends a text body and this request
    // needs multipart form data.
    httplib::Client http("127.0.0.1", ui.port());
    http.set_read_timeout(120s);
    // Carries the same field names as the bodies below, with a value that must not reach a file.
    const std::string query = "/videoset?hdmi1_source_name=QUERY&Oled=QUERY";
    // A multipart body, which a form reader would put after the query.
    httplib::MultipartFormDataItems items = {
        {"change_hdmi1_source_button", "hdmi1_change_source", "", ""},
        {"hdmi1_source_name", "POSTED", "", ""},
        {"Oled", "POSTED", "", ""}};
    auto r = http.Post(query, browser_headers(), items);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(ui.root().read("/etc/quillon-source1-name"), "POSTED");
    EXPECT_THAT(ui.root().read(kDevice), HasSubstr(R"("Oled":"POSTED")"));
    // A URL-encoded body that posts the name empty: still the posted value.
    ASSERT_EQ(client
                  ->post(query,
                         "change_hdmi1_source_button=hdmi1_change_source&"
                         "hdmi1_source_name=")
                  ->status,
              200);
    // The empty field was posted, so it counts as given and empties the file. Falling back to the
    // query for empty values would store QUERY here.
    EXPECT_EQ(ui.root().read("/etc/quillon-source1-name"), "");
}

TEST_F(Videoset, FilesAreNeverWorldWritable) {
    ui.root().write(kDec1, "{}");
    // Set by chmod() because the mask could take bits away when the file is created. The file must
    // start out writable for everyone, so that the save has something to narrow.
    chmod(ui.root().path(kDec1).c_str(), 0666);
    start_and_login();
    // One post that reaches each kind of file: device settings, output settings, a source, a
    // capture request and the finder's word.
    ASSERT_EQ(post("Oled=On&glowmode=TallyOn&dec_cap_button=dec_cap&add_new_sources=new_sources&"
                   "change_hdmi1_source_button=hdmi1_change_source&hdmi1_source_name=A")
                  ->status,
              200);
    // The modes of new files depend on the mask the tests run under, so it is worked into the
    // expected values: 0644 stays 0644 under a mask of 022 and becomes 0600 under 077.
    const mode_t mask = current_umask();
    EXPECT_EQ(file_mode(ui.root().path(kDevice)), 0644u & ~mask);
    // This file existed with 0666 and must end at exactly 0644, with no mask applied, unlike the
    // new files around it.
    EXPECT_EQ(file_mode(ui.root().path(kDec1)), 0644u);
    // The address file is among them although no address was posted: the source button writes the
    // name and the address together.
    for (const char* one_line : {"/etc/quillon-source1-name", "/etc/quillon-source1-ip",
                                 "/tmp/quillon-dec1-cap", kFinderWord})
        EXPECT_EQ(file_mode(ui.root().path(one_line)), 0600u & ~mask) << one_line;
}

// All these fields live in one file, and each save reads it, merges its own value and writes the
// whole back. If two saves overlapped, the later write would undo the earlier one, and a key would
// be left with its old value.
TEST_F(Videoset, ConcurrentPostsKeepEveryChange) {
    start_and_login();
    // Seven of the nine device keys. The two gains are left out; AnalogAudioInGain at least takes
    // a percentage and would refuse values such as "r0".
    const std::vector<std::string> fields = {"mode",
                                             "videooutput",
                                             "Oled",
                                             "videoinput",
                                             "Osd",
                                             "HdmiTimeout",
                                             "AnalogAudiooutputselect"};
    for (int round = 0; round < 6; ++round) {
        // A new value in each round, so that a lost change shows as the value of the round before
        // and cannot hide behind an equal one.
        const std::string value = "r" + std::to_string(round);
        std::vector<std::thread> posts;
        for (const std::string& field : fields)
            posts.emplace_back([&, field] {
                // Each thread has its own client and so its own connection; the requests can then
                // really overlap. They share one session.
                Client c(ui.port());
                c.set_session(client->session());
                c.post("/videoset", field + "=" + value);
            });
        // All posts must have been answered before the file is read, and the threads use variables
        // of this round, which have to outlive them.
        for (std::thread& t : posts) t.join();
        const std::string stored = ui.root().read(kDevice);
        for (const std::string& field : fields)
            EXPECT_THAT(stored, HasSubstr("\"" + field + "\":\"" + value + "\""))
                << "round " << round << ": " << stored;
    }
}

// The finder's list reaches the page only as one JSON string inside a script
// element: nothing in a name can end the script or add markup.
TEST_F(Videoset, SourceNamesReachThePageOnlyEscaped) {
    // Tries to end the script element, to add an element with a handler, and to break out of both
    // kinds of quotes.
    const std::string hostile = R"(EVIL </script><img src=x onerror=alert(1)> "q" 'a')";
    ui.root().write(
        "/etc/quillon_ndi_src.json",
        "{\"" + std::string(R"(EVIL \u003c/script\u003e<img src=x onerror=alert(1)> \"q\" 'a')") +
            "\":\"127.0.0.1:1\",\"None\":\"None\"}");
    // The current source's name is shown as HTML text, which takes the name through a second kind
    // of escaping.
    ui.root().write("/etc/quillon-source1-name", hostile);
    start_and_login();
    auto page = client->get("/videoset");
    ASSERT_EQ(page->status, 200);
    EXPECT_THAT(page->body, Not(HasSubstr("<img")));
    // The name has a blank after its closing tag, so this looks for a script element closed with
    // markup directly behind it.
    EXPECT_THAT(page->body, Not(HasSubstr("</script><")));
    const std::size_t start =
        page->body.find(R"(<script type="application/json" id="ndi-sources">)");
    ASSERT_NE(start, std::string::npos);
    // Searching on from the opening tag finds the first closing tag, just as a browser would. If
    // the name could end the script early, the cut would stop short of the text expected below.
    const std::size_t end = page->body.find("</script>", start);
    const std::string script = page->body.substr(start, end - start);
    EXPECT_THAT(script, HasSubstr(R"(\u003cimg src=x onerror=alert(1)\u003e)"));
    EXPECT_THAT(page->body,
                HasSubstr("EVIL &lt;/script&gt;&lt;img src=x onerror=alert(1)&gt; &quot;q&quot;"));
}

// The decoder reads what the page wrote with its own readers.
TEST_F(Videoset, DecoderReadsTheSettingsAndSourceFiles) {
    ui.root().write("/etc/quillon_ndi_src.json",
                    R"j({"STUDIO \"A\" (Cam 1)":"127.0.0.1:40001","None":"None"})j");
    start_and_login();
    // Sets both outputs, output 1's source and its failover in one request. hdmi2NDIAudio is left
    // out on purpose of the expectation below, where output 2 has no audio value.
    ASSERT_EQ(post("glowmode=TallyOn&hdmi1csc=YUV&NDIAudio=NDIAudioDis&delfs=BlackSS&"
                   "hdmi2glowmode=VideoMode&hdmi2csc=RGB&hdmi2delfs=CaptureSS&"
                   "change_hdmi1_source_button=hdmi1_change_source&"
                   "hdmi1_source_name=" +
                   encode(R"(STUDIO "A" (Cam 1))") +
                   "&hdmi1_source_ip=127.0.0.1%3A40001&"
                   "change_fo_source_button=change_fo_source&fo_source_name=None&fo_source_ip=None")
                  ->status,
              200);
    // What a decoder makes of its settings file: screen saver, tally, colour
    // space, NDI audio.
    const auto read_settings = [](const char* file) {
        // A new receiver for each file, so that no value read from the first can stand in for one
        // missing in the second.
        NdiReceiver decoder;
        decoder.m_pWebUISettingsFileName = file;
        decoder.UpdateWebUISettings();
        return std::tuple(decoder.m_nScreenSaverMode, decoder.m_nTallyMode, decoder.m_nColorSpace,
                          decoder.m_bNDIAudioEnable);
    };
    // BlackSS reads as 0, TallyOn as 1, YUV as 0 and NDIAudioDis as false.
    EXPECT_EQ(read_settings(kDec1), std::tuple(0, 1, 0, false));
    // CaptureSS reads as 2, VideoMode as 2 and RGB as 1. The audio setting was never posted, so it
    // is stored as an empty text, which the decoder takes as off.
    EXPECT_EQ(read_settings(kDec2), std::tuple(2, 2, 1, false));

    NdiReceiver dec1;
    std::string name, address;
    ASSERT_TRUE(dec1.get_source_data("/etc/quillon-source1-name", name));
    EXPECT_EQ(name, R"(STUDIO "A" (Cam 1))");
    // The lookup takes the name just as read from the file, with its quotes bare, so a name stored
    // in an escaped form would not be found.
    ASSERT_TRUE(dec1.GetSourceURLAddress(name, address));
    EXPECT_EQ(address, "127.0.0.1:40001");
    // None is stored as an ordinary word when it is posted, unlike an empty field, which leaves an
    // empty file.
    ASSERT_TRUE(dec1.get_source_data("/etc/quillon-source1-name-decfailover", name));
    EXPECT_EQ(name, "None");
}

// The search button's word reaches the real finder through the unit stand-in,
// and the list it writes shows on the next page load.
TEST_F(Videoset, SearchRunsTheFinderWithTheStoredWord) {
    namespace fs = std::filesystem;
    fs::create_symlink(std::string(QUILLON_SOURCE_DIR) + "/standins/system/source-finder-unit",
                       ui.root().path("/var/standin/systemctl.run.QuillonRestartSourceFinder"));
    // Has to be set before the server starts, as a running process does not take over later
    // changes to its environment.
    ui.set_env("QUILLON_FINDER_APP",
               testing_support::built_program("finder/quillon-source-find-app"));
    // A source that no longer exists: a plain search might keep it, a reset must not.
    ui.root().write("/etc/quillon_ndi_src.json", R"j({"GONE (Old)":"127.0.0.1:9","None":"None"})j");
    // The test source gets the same root as the server, so that it and the finder work in the same
    // folder. Pictures and sound are switched off, since being found is all it has to do.
    testing_support::ChildProcess source(
        {testing_support::built_program("standins/ndi/test-source/ndi-test-source"), "--name",
         "HOST (Found <1>)", "--no-video", "--no-audio"},
        {{"QUILLON_ROOT", ui.root().dir()}});
    // The search must not begin before the source can be found; if it does not come up, its output
    // tells why.
    ASSERT_TRUE(source.wait_for("ready ", 60s)) << source.output();
    start_and_login();
    ASSERT_EQ(post("add_new_sources=rst_sources")->status, 200);
    // Read directly after the reply, which relies on the post returning only once the finder has
    // written its list.
    const std::string list = ui.root().read("/etc/quillon_ndi_src.json");
    // A reset forgets the old source; the search finds the new one.
    EXPECT_THAT(list, HasSubstr("HOST (Found <1>)"));
    EXPECT_THAT(list, Not(HasSubstr("GONE")));
    auto page = client->get("/videoset");
    // The file holds the name with plain brackets, and the page shows it with them escaped.
    EXPECT_THAT(page->body, HasSubstr(R"(HOST (Found \u003c1\u003e))"));
    // Ends the source and waits for its exit, so that it is gone before the test's folder is.
    source.signal(SIGTERM);
    source.wait_exit(10s);
}

}  // namespace
