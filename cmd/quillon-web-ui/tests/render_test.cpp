// Tests of the page rendering pieces: text encodings, titles, websocket
// addresses and the video form helpers.
#include "render/render.h"

#include <gtest/gtest.h>

#include <string>

#include "render/json_text.h"
#include "render/template_functions.h"
#include "render/utf8.h"
#include "render/ws_servers.h"
#include "server/web_state.h"
#include "system/device_status.h"

using namespace webui;

// Checks the text helpers behind the pages by comparing exact output bytes, mostly from tables of
// inputs and expected results. The JSON, UTF-8, title and websocket cases each stand alone. The
// video form helpers instead read the global videoForm, so in the last test each expectation
// depends on the set_input call before it.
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

// Capitals sort before small letters in byte order, so "Osd" precedes "mode" whatever order the
// pairs are given in. An empty value keeps its key.
TEST(JsonText, FlatObjectIsCompactWithKeysInByteOrder) {
    EXPECT_EQ(flat_json({{"mode", "g"}, {"Oled", "e"}, {"AnalogAudioInGain", "a"}, {"Osd", ""}}),
              R"({"AnalogAudioInGain":"a","Oled":"e","Osd":"","mode":"g"})");
    EXPECT_EQ(flat_json({}), "{}");
}

TEST(Utf8, UpperCaseReplacesBrokenCharacters) {
    EXPECT_EQ(to_upper_utf8("studio "), "STUDIO ");
    EXPECT_EQ(to_upper_utf8("caf\xc3\xa9"), "CAF\xc3\x89");
    // A two-byte character cut after its first byte.
    EXPECT_EQ(to_upper_utf8("abcdef\xc3"), "ABCDEF\xef\xbf\xbd");
}

// The name is cut at ".html" and not at the first dot, dashes become spaces, and a letter after a
// dash or dot is capitalised. An underscore starts no new word, hence "My_page.X Y".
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

// A numeric host is reused with its port replaced by 6790 and gets no backup. For a host name the
// two device addresses are used instead; "-" yields an empty address, and a backup equal to the
// primary is dropped.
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

// The text takes at most three dash-separated parts after "video-param-grp", so A-B-C-D gives
// "A/B/C". With no parts after the prefix it is "unknown".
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
    // The arguments joined by a dash are looked for in the current input: "1080p-60" and
    // "grp-1080p" occur in it, "grp-720p" does not and is hidden.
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
    // The order of these three calls matters, because the first value given for a key is the one
    // later values are compared with.
    EXPECT_TRUE(staticEnabled("gain", "10"));   // stored now
    EXPECT_TRUE(staticEnabled("gain", "1"));    // "10" contains "1"
    EXPECT_FALSE(staticEnabled("gain", "20"));  // the first value stays
    videoForm.set_input("");
    // With an empty input nothing is hidden, not even the pair that was hidden above.
    EXPECT_FALSE(formHidden("grp", "720p"));
    videoForm.set_input("video-param-grp-unknown");
}
