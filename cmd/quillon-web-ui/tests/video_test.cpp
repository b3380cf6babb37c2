// The video parameters page and the start-up choice of the video form path.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "render/video_form.h"
#include "webui_fixture.h"

using namespace webui_test;
using testing::HasSubstr;
using testing::Not;

namespace {

// These are the paths as the web UI names them; root.path() turns one into a real path below the
// test's temporary folder, which calls such as stat() need.
constexpr const char* kConfig = "/etc/quillon-video-config.json";
constexpr const char* kStatic = "/etc/quillon-video-config-static.json";
constexpr const char* kParams = "/etc/quillon-params";
constexpr const char* kRunnerRestart = R"(["restart","QuillonRunner"])";

// One configuration as JSON text and the form path that must come out of it.
struct PathCase {
    const char* config;
    const char* path;
};

// Levels alternate between group names, which the path leaves out, and option names, which it
// takes: Format > 1080p > Rate > 60 gives "-1080p-60". A group without options is passed over when
// a sibling has some, so {"A": {}, "B": {"y": 1}} gives "-y". Where no option can be found, as
// with an empty group, a group that is mere text or an empty object, the path ends in "-unknown",
// also below an option already taken.
TEST(NextVideoString, FollowsTheFirstOptionDown) {
    const PathCase cases[] = {
        {R"({"A": "leaf"})", "video-param-grp-unknown"},
        {R"({"A": {"x": "leaf"}})", "video-param-grp-x"},
        {R"({"A": {}})", "video-param-grp-unknown"},
        {R"({})", "video-param-grp-unknown"},
        {R"({"A": {}, "B": {"y": 1}})", "video-param-grp-y"},
        {R"({"Format": {"1080p": {"Rate": {"60": "x"}}}})", "video-param-grp-1080p-60"},
        {R"({"Format": {"1080p": {"Rate": {}}}})", "video-param-grp-1080p-unknown"},
    };
    for (const PathCase& c : cases)
        EXPECT_EQ(webui::nextVideoString(nlohmann::json::parse(c.config), "video-param-grp"),
                  c.path)
            << c.config;
}

// Objects nested levels deep, the innermost holding a text.
std::string nested(int levels) {
    std::string text;
    for (int k = 0; k < levels; ++k) text += R"({"L":)";
    // One closing brace for each opened level: nested(2) gives {"L":{"L":"leaf"}}.
    return text + R"("leaf")" + std::string(levels, '}');
}

// The bound itself is still accepted and one level more is refused. A refused file and a broken
// one both come back as null, so the flag alone tells them apart.
TEST(ReadVideoConfig, RefusesNestingPastTheBound) {
    testing_support::TempRoot root;
    const std::string path = root.path(kConfig);
    root.write(kConfig, nested(webui::kMaxVideoConfigDepth));
    // Starts as true so that the check below proves the reader clears the flag, not merely leaves
    // it alone.
    bool too_deep = true;
    EXPECT_TRUE(webui::read_video_config(path, &too_deep).is_object());
    EXPECT_FALSE(too_deep);
    // The last two texts are also unfinished JSON, yet must be reported as too deep: the depth has
    // to be noticed on the way down, before the end of the text shows it to be broken.
    for (const std::string& text :
         {nested(webui::kMaxVideoConfigDepth + 1), std::string(100000, '[') + "]",
          "{\"a\":" + std::string(200000, '[')}) {
        root.write(kConfig, text);
        EXPECT_TRUE(webui::read_video_config(path, &too_deep).is_null()) << text.substr(0, 40);
        EXPECT_TRUE(too_deep) << text.substr(0, 40);
    }
    // Broken but shallow: null again, while the flag, still true from the loop, must be cleared.
    root.write(kConfig, "{\"a\":");
    EXPECT_TRUE(webui::read_video_config(path, &too_deep).is_null());
    EXPECT_FALSE(too_deep);
}

// Writes both configuration files but leaves the server stopped. Each test calls start_and_login()
// itself, so it can first change or remove files that are read at start-up.
class VideoPage : public LoggedInTest {
  protected:
    void SetUp() override {
        LoggedInTest::SetUp();
        // Two branches of unequal depth: "1080 p" leads on to a Rate group, while "720p" carries
        // its parameters directly. The blank in "1080 p" is there to be turned into a dash in
        // paths.
        ui.root().write(kConfig, R"({"Format": {"1080 p": {"Rate": {"50": "-f 1080p50",)"
                                 R"( "60": "-f 1080p60"}}, "720p": "-f 720p"}})");
        // A list is shown as a selection and a single text as an input field. The blank in "Audio
        // out" becomes a dash in the field name, video-app-param-static-Audio-out.
        ui.root().write(kStatic, R"({"Audio out": ["-a hdmi", "-a off"], "Delay": "-d 0"})");
    }
    // Cuts out the text between the marker and the next closing tag, or gives an empty text when
    // the dashboard has no such element. The dashboard shows the path without its prefix and with
    // slashes for dashes, so video-param-grp-1080-p-50 reads 1080/p/50.
    std::string dashboard_video_input() {
        const std::string body = client->get("/dashboard")->body;
        const std::string open = R"(<dd id="video-input">)";
        const std::size_t at = body.find(open);
        if (at == std::string::npos) return "";
        return body.substr(at + open.size(), body.find("</dd>", at) - at - open.size());
    }
    // Counts from the start of the test, not since the last call, so expected numbers grow from
    // one post to the next.
    std::size_t runner_restarts() const { return count_calls("systemctl", kRunnerRestart); }
};

TEST_F(VideoPage, StartUpChoosesTheFirstPathWithBlanksAsDashes) {
    start_and_login();
    EXPECT_EQ(dashboard_video_input(), "1080/p/50");
    auto page = client->get("/video");
    ASSERT_EQ(page->status, 200);
    EXPECT_THAT(page->body,
                HasSubstr(R"(<b id="video-form-path-shown">video-param-grp-1080-p-50</b>)"));
    // Neither start-up nor showing the page may write parameters; that takes a post.
    EXPECT_FALSE(ui.root().exists(kParams));
}

TEST_F(VideoPage, RendersTheTreeFromTheChosenPath) {
    start_and_login();
    const std::string body = client->get("/video")->body;
    // The chosen options are checked and the levels below them shown; the
    // other branch's options are not checked.
    EXPECT_THAT(body,
                HasSubstr(R"(value="video-param-grp-1080-p" data-path="video-param-grp-1080-p")"));
    EXPECT_THAT(body, HasSubstr(R"(data-path="video-param-grp-1080-p-50")"
                                "\n    "
                                R"(data-params="-f 1080p50" checked>)"));
    // The blank before the bracket is where "checked" would stand, so this text matches only an
    // unchecked option.
    EXPECT_THAT(body, HasSubstr(R"(data-params="-f 1080p60" >)"));
    EXPECT_THAT(body, HasSubstr(R"(data-params="-f 720p" >)"));
    EXPECT_THAT(body, HasSubstr(R"(<div class="video-sub" data-parent="video-param-grp-1080-p">)"));
    // Static parameters: the first option is remembered as the default.
    EXPECT_THAT(body, HasSubstr(R"(<option value="-a hdmi" selected>)"));
    EXPECT_THAT(body, HasSubstr(R"(<option value="-a off" >)"));
    EXPECT_THAT(body, HasSubstr(R"(name="video-app-param-static-Delay" value="-d 0")"));
}

TEST_F(VideoPage, PostWritesParametersWithStaticValuesInNameOrderAndRestarts) {
    start_and_login();
    // Showing the page remembers each static parameter's default.
    ASSERT_EQ(client->get("/video")->status, 200);
    auto page =
        client->post("/video",
                     "video-app-params=-f+1080p60&video-form-path=video-param-grp-1080-p-60&"
                     "video-app-param-static-Audio-out=-a+off");
    ASSERT_EQ(page->status, 200);
    // The chosen parameters come first, then Audio out as posted, then Delay, which was not posted
    // and so comes from the default remembered when the page was shown.
    EXPECT_EQ(ui.root().read(kParams), "-f 1080p60 -a off -d 0\n");
    EXPECT_EQ(runner_restarts(), 1u);
    EXPECT_EQ(dashboard_video_input(), "1080/p/60");
    EXPECT_THAT(client->get("/video")->body, HasSubstr(R"(<option value="-a off" selected>)"));

    // An empty static field keeps what was remembered; a form path alone
    // writes nothing and restarts nothing.
    ASSERT_EQ(client
                  ->post("/video",
                         "video-app-params=-f+720p&video-app-param-static-Delay=-d+5&"
                         "video-app-param-static-Audio-out=")
                  ->status,
              200);
    // Delay was posted ahead of Audio out, but the file keeps the order of the names; the empty
    // Audio out field leaves "-a off" from the post before.
    EXPECT_EQ(ui.root().read(kParams), "-f 720p -a off -d 5\n");
    ASSERT_EQ(client->post("/video", "video-form-path=video-param-grp-720p")->status, 200);
    EXPECT_EQ(ui.root().read(kParams), "-f 720p -a off -d 5\n");
    // Three posts, two restarts: the one with a form path alone does not count, though it does
    // move the path on the dashboard.
    EXPECT_EQ(runner_restarts(), 2u);
    EXPECT_EQ(dashboard_video_input(), "720p");
}

// The browser sends the path of the choice, and the parameters only once the
// choice ends at an option that has them.
TEST_F(VideoPage, TellsWhetherTheChoiceWasApplied) {
    start_and_login();
    // Each entry is a body, the message expected for it and whether that message is an error. The
    // path 1080-p stops above the Rate group, so no parameters come with it; an empty body gets no
    // message at all.
    expect_messages(
        *client, "/video",
        {
            {"video-form-path=video-param-grp-1080-p",
             "Nothing applied: choose an option in every group, then apply again.", true},
            {"video-form-path=video-param-grp-720p&video-app-params=-f+720p",
             "Video parameters applied; the video restarts.", false},
            {"", "", false},
        });
    EXPECT_EQ(runner_restarts(), 1u);
}

// The page says what became of the parameters, and the engine is restarted
// only with parameters that reached its file.
TEST_F(VideoPage, TellsWhetherTheParametersWereStoredAndTheEngineRestarted) {
    start_and_login();
    const struct {
        const char* blocked;  // what stands in the way: "file", "unit" or none
        const char* message;
        bool error;
        const char* params;  // the parameter file's content afterwards
        // A running total over the cases: a failed store adds nothing, while a restart that was
        // tried and failed still counts.
        std::size_t restarts;
        const char* dashboard;
    } cases[] = {
        {"file",
         "Video parameters not applied: they could not be stored, so the video runs on "
         "unchanged.",
         true, nullptr, 0, "1080/p/50"},
        {"unit", "Video parameters stored, but the video could not be restarted.", true,
         "-f 720p -a hdmi -d 0\n", 1, "720p"},
        {"", "Video parameters applied; the video restarts.", false, "-f 720p -a hdmi -d 0\n", 2,
         "720p"},
    };
    ASSERT_EQ(client->get("/video")->status, 200);  // remembers the static defaults
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        // A folder where the parameter file belongs cannot be replaced by it.
        if (c.blocked == std::string("file"))
            std::filesystem::create_directories(ui.root().path(kParams));
        else
            std::filesystem::remove_all(ui.root().path(kParams));
        // Sets the exit status systemctl gives for this unit: 1 in the "unit" case, otherwise 0,
        // which also undoes the failure for the case after it.
        ui.answer("systemctl", "", c.blocked == std::string("unit") ? 1 : 0, "QuillonRunner");
        auto page =
            client->post("/video", "video-app-params=-f+720p&video-form-path=video-param-grp-720p");
        ASSERT_EQ(page->status, 200);
        EXPECT_EQ(message_of(page), c.message);
        EXPECT_EQ(message_is_error(page), c.error);
        // In the "file" case a folder stands at this path, so there is no content to compare.
        if (c.params != nullptr) {
            EXPECT_EQ(ui.root().read(kParams), c.params);
        }
        EXPECT_EQ(runner_restarts(), c.restarts);
        // The shown path follows the stored parameters, not the restart: it stays at 1080/p/50
        // when storing fails and moves to 720p even when the restart fails.
        EXPECT_EQ(dashboard_video_input(), c.dashboard);
    }
}

TEST_F(VideoPage, WithoutStaticConfigurationNothingIsApplied) {
    // Has to happen before the start, so that the server never sees the file.
    std::filesystem::remove(ui.root().path(kStatic));
    start_and_login();
    auto page =
        client->post("/video", "video-app-params=-f+720p&video-form-path=video-param-grp-720p");
    ASSERT_EQ(page->status, 200);
    EXPECT_FALSE(ui.root().exists(kParams));
    EXPECT_EQ(runner_restarts(), 0u);
    EXPECT_THAT(page->body, Not(HasSubstr("video-form")));
    EXPECT_EQ(dashboard_video_input(), "1080/p/50");
}

TEST_F(VideoPage, RefusesControlCharactersAndKeepsTheFile) {
    ui.root().write(kParams, "old\n");
    start_and_login();
    // %0A is a line feed in the main parameters, %0D a carriage return in a static one. In the
    // second body the main parameters are fine, yet the whole post is refused.
    for (const char* body : {"video-app-params=-f+720p%0Arm&video-form-path=video-param-grp-720p",
                             "video-app-params=-f+720p&video-app-param-static-Delay=-d%0D5"}) {
        auto page = client->post("/video", body);
        ASSERT_EQ(page->status, 200);
        // The expected text stops at the part that both field names share, video-app-params and
        // video-app-param-static-Delay.
        EXPECT_THAT(page->body, HasSubstr("Video parameters not applied: video-app-")) << body;
    }
    EXPECT_EQ(ui.root().read(kParams), "old\n");
    EXPECT_EQ(runner_restarts(), 0u);
    EXPECT_EQ(dashboard_video_input(), "1080/p/50");
}

TEST_F(VideoPage, DeeplyNestedFilesAreRefusedWithAMessage) {
    // One file is spoiled at a time while the other stays good, so each must be refused on its own
    // account.
    for (const char* file : {kConfig, kStatic}) {
        SCOPED_TRACE(file);
        const std::string good = ui.root().read(file);
        ui.root().write(file, nested(500000));
        start_and_login();
        // Without a readable main configuration no path can be chosen; a spoiled static file
        // leaves the start-up choice as it was. Comparing pointers is enough here, as the loop
        // runs over these very constants.
        EXPECT_EQ(dashboard_video_input(), file == kConfig ? "unknown" : "1080/p/50");
        auto page = client->post("/video", "video-app-params=-f+720p");
        ASSERT_EQ(page->status, 200);
        EXPECT_EQ(message_of(page),
                  "Video configuration not shown: it nests deeper than 32 levels.");
        EXPECT_THAT(page->body, Not(HasSubstr("video-form")));
        EXPECT_FALSE(ui.root().exists(kParams));
        EXPECT_EQ(runner_restarts(), 0u);
        // The server is stopped and the good text put back, so the next round starts afresh with
        // just its own file spoiled.
        ui.stop();
        ui.root().write(file, good);
    }
}

TEST_F(VideoPage, ParameterFileIsNotWorldWritable) {
    start_and_login();
    ASSERT_EQ(client->post("/video", "video-app-params=x")->status, 200);
    struct stat st {};
    ASSERT_EQ(stat(ui.root().path(kParams).c_str(), &st), 0);
    // The mask 022 covers the write bits of the group as well as those of all others.
    EXPECT_EQ(st.st_mode & 022, 0u);
}

}  // namespace
