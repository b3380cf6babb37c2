// Tests of reading forms: value checks, settings words, URL-encoded and
// multipart bodies with their bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "forms/form.h"
#include "forms/settings_word.h"
#include "forms/validate.h"
#include "testing/temp_root.h"

using namespace webui;

// Tables of good and bad values pin down the validators and the check on settings words, each of
// which judges a string by itself. The rest feeds Form::read with requests built by hand and
// readers that play a body from memory, so no server or socket is involved. Form then answers from
// two sources: posted() looks at the body only, value() at body and query, with a precedence that
// depends on the kind of body. Uploads too large for memory go to a file under the temporary root,
// which lasts as long as the Form.
TEST(Validate, DottedAddressesIntegersAndHostNames) {
    for (const char* good : {"0.0.0.0", "10.1.2.3", "255.255.255.0", "192.168.123.5"})
        EXPECT_TRUE(is_dotted_ipv4(good)) << good;
    for (const char* bad : {"", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.4\n", "1.2.3.4 ",
                            " 1.2.3.4", "01.2.3.4", "1..2.3", "a.b.c.d", "1.2.3.1234", "-1.2.3.4"})
        EXPECT_FALSE(is_dotted_ipv4(bad)) << bad;
    for (const char* good : {"1", "25", "600", "86400"}) EXPECT_TRUE(is_dhcp_timeout(good)) << good;
    // The range is 1 to 86400 in plain digits, without sign, leading zero or unit. The 5000 nines
    // are far beyond any integer type, so a conversion that wraps or throws would show here; the
    // failure text is cut to 16 characters for their sake.
    for (const std::string& bad :
         {std::string(""), std::string("0"), std::string("+0"), std::string("-5"),
          std::string("+10"), std::string("007"), std::string("86401"), std::string("100000"),
          std::string("abc"), std::string("10s"), std::string("1 0"), std::string("10\n"),
          std::string(5000, '9')})
        EXPECT_FALSE(is_dhcp_timeout(bad)) << bad.substr(0, 16);
    // A label has 1 to 63 characters: 63 pass here and 64 fail below. Letters, digits and inner
    // hyphens are accepted, and the two bytes of the UTF-8 letter in the last bad case are not.
    for (const std::string& good :
         {std::string("device"), std::string("Studio-2"), std::string("a"), std::string(63, 'x')})
        EXPECT_TRUE(is_dns_label(good)) << good;
    for (const std::string& bad :
         std::vector<std::string>{"", "-lead", "trail-", "two words", "dot.ted", "semi;colon",
                                  "new\nline", "--help", std::string(64, 'x'), "caf\xc3\xa9"})
        EXPECT_FALSE(is_dns_label(bad)) << bad;
}

TEST(Validate, SourceAddressesAreHostAndPort) {
    // The port runs from 1 to 65535 without sign or leading zero. The host may not be empty, hold
    // a blank or begin with a hyphen, which a command line could take for an option.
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
    // The keys that share one settings file. A value is checked against the other names in its
    // list, but may hold its own: NDIAudioEn is fine for NDIAudio, while the same name inside a
    // ColorSpace value is refused.
    const std::vector<std::string_view> dec = {"ColorSpace", "NDIAudio", "ScreenSaverMode",
                                               "TallyMode"};
    // One name begins with the other, so NDIDisServEn stored as the address would be found by a
    // search for NDIDisServ.
    const std::vector<std::string_view> find = {"NDIDisServ", "NDIDisServIP"};
    const struct {
        std::string value;
        const char* key;
        // Null for a setting with no list. The switch word is still looked for then: alone it
        // passes, but within a longer value it is refused.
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
        // EXPECT_STREQ takes two null pointers as equal and a null against a text as different, so
        // accepted and refused values need no separate branches.
        EXPECT_STREQ(why, c.refusal) << c.value << " for " << c.key;
    }
}

TEST(Form, UrlEncodedFieldsDecodeInOrder) {
    // The plus becomes a blank and %21 an exclamation mark, while %zz is no hex pair and stays as
    // it is. A name without an equals sign counts as a field with an empty value.
    const auto fields = parse_urlencoded("a=1&b=x+y%21&a=2&empty=&flag&%3Cname%3E=%zz");
    const std::multimap<std::string, std::string> expected = {
        {"a", "1"}, {"b", "x y!"}, {"a", "2"}, {"empty", ""}, {"flag", ""}, {"<name>", "%zz"}};
    EXPECT_EQ(fields, expected);
    // A multimap keeps equal keys in the order they were inserted, so lower_bound finds the value
    // sent first.
    EXPECT_EQ(fields.lower_bound("a")->second, "1");
}

namespace {

// A part with an empty filename plays a plain field, one with a filename plays an upload.
struct Part {
    std::string name, filename, content;
};

// A request as the server hands it over, with a reader that plays the parts.
bool read_multipart(Form& form, const std::string& query_field, const std::vector<Part>& parts) {
    httplib::Request req;
    req.method = "POST";
    req.set_header("Content-Type", "multipart/form-data; boundary=x");
    req.params.emplace(query_field, "from the query");
    // The first callback serves bodies that are not multipart; it fails at once, so a Form that
    // took the wrong path could not succeed.
    const httplib::ContentReader reader(
        [](httplib::ContentReceiver) { return false; },
        [&](httplib::MultipartContentHeader header, httplib::ContentReceiver receiver) {
            for (const Part& p : parts) {
                // The content stays empty in the header and comes through the receiver. For an
                // empty part the receiver is not called at all, so such a field can be counted
                // only from its header. A false from either callback ends the body early.
                if (!header({p.name, "", p.filename, "application/octet-stream"})) return false;
                // Large contents arrive in pieces, as from the network.
                for (std::size_t at = 0; at < p.content.size(); at += 1 << 20)
                    if (!receiver(p.content.data() + at,
                                  std::min<std::size_t>(1 << 20, p.content.size() - at)))
                        return false;
            }
            return true;
        });
    // The request and the reader end with this function while the tests go on using the form, so
    // it may not keep references into them.
    return form.read(req, &reader);
}

}  // namespace

TEST(Form, MultipartFieldsFilesAndTheirOrder) {
    testing_support::TempRoot root;
    // It is played in 40 pieces of 1 MiB, so the limit is passed partway through, after earlier
    // pieces have already arrived.
    const std::string big(40u << 20, 'u');  // more than the 32 MiB kept in memory
    // Kept outside the block, so that the path can still be checked once the Form is gone.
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
        // A file is not a field: its content is reached through file() only.
        EXPECT_EQ(form.posted("small_file"), "");
        ASSERT_NE(form.file("small_file"), nullptr);
        EXPECT_EQ(form.file("small_file")->filename, "dir/a.bin");
        EXPECT_EQ(form.file("small_file")->data, "tiny");
        const FormFile* upload = form.file("update_file");
        ASSERT_NE(upload, nullptr);
        // Once spilled, the content is on disk as a whole, including the part that came before the
        // limit; the size check below proves that nothing is missing.
        EXPECT_TRUE(upload->data.empty());
        spilled_to = upload->temp_path;
        ASSERT_FALSE(spilled_to.empty());
        // rfind from position 0 can match only at the start, so this asks whether the path begins
        // with the temporary root's /tmp/.
        EXPECT_EQ(spilled_to.rfind(root.path("/tmp/"), 0), 0u);
        EXPECT_EQ(std::filesystem::file_size(spilled_to), big.size());
        EXPECT_EQ(form.file("missing"), nullptr);
    }
    // Destroying the Form removes the file, so a caller that wants to keep an upload must take it
    // before that.
    EXPECT_FALSE(std::filesystem::exists(spilled_to));
}

TEST(Form, EveryFieldAndByteOfABodyCounts) {
    const auto empty_fields = [](std::size_t count) {
        return std::vector<Part>(count, Part{"f", "", ""});
    };
    // A name of this length with no value is already refused, so reaching the bound is enough.
    // Field names, values and file names count towards it, but the content of a file does not:
    // twice the bound passes.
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
            // 413 is the HTTP status for a body that is too large, used for too many fields as
            // well as for too many bytes.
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
        // n fields make only 2n - 1 bytes, so it is their number that decides, not the size of the
        // body.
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
    // Here the body wins over the query, the reverse of the multipart case above, where
    // value("button") came from the query.
    EXPECT_EQ(form.value("a"), "body");
    EXPECT_EQ(form.value("q"), "only in query");
    EXPECT_EQ(form.posted("q"), "");
    EXPECT_EQ(form.posted("b"), "2");

    Form get;
    // The same request turned into a GET is read without a reader. Its Content-Type is still set,
    // yet nothing counts as posted and value() falls back to the query.
    req.method = "GET";
    ASSERT_TRUE(get.read(req, nullptr));
    EXPECT_EQ(get.posted("a"), "");
    EXPECT_EQ(get.value("a"), "query");
}
