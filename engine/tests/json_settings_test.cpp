/*
 * Checks how GetJsonString finds a value by looking for the key's text in a settings file,
 * including files that break off early. Each case writes its file under a temporary root, or
 * writes none, then compares both the returned flag and the output string. The output starts as a
 * sentinel word, so a lookup that fails must leave it untouched.
 */
#include "json_settings.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "testing/temp_root.h"

namespace {

constexpr const char* kFile = "/etc/quillon-dec1-settings.json";

struct KeyCase {
    const char* name;
    // No value means the file is never written, which is a different case from an empty file.
    std::optional<std::string> file;
    const char* key;
    bool found;
    std::string value;  // "unchanged" when not found
};

class JsonKeyReading : public ::testing::TestWithParam<KeyCase> {};

TEST_P(JsonKeyReading, FindsTheValueBehindTheKey) {
    testing_support::TempRoot root;
    if (GetParam().file) root.write(kFile, *GetParam().file);
    std::string value = "unchanged";
    EXPECT_EQ(GetJsonString(kFile, GetParam().key, value), GetParam().found);
    EXPECT_EQ(value, GetParam().value);
}

const std::string kWebUIFile =
    R"({"ColorSpace":"RGB","NDIAudio":"NDIAudioEn","ScreenSaverMode":"CaptureSS","TallyMode":"TallyOn"})"
    "\n";

// A true result only says that the key's text was found, not that a value followed: a file ending
// right after ColorSpace gives true and an empty string. An unclosed value runs to the end of the
// file, so "RG without its closing quote gives RG.
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonKeyReading,
    ::testing::Values(KeyCase{"First", kWebUIFile, "ColorSpace", true, "RGB"},
                      KeyCase{"Last", kWebUIFile, "TallyMode", true, "TallyOn"},
                      KeyCase{"Absent", kWebUIFile, "Osd", false, "unchanged"},
                      KeyCase{"MissingFile", std::nullopt, "ColorSpace", false, "unchanged"},
                      KeyCase{"KeyAtTheEnd", R"({"ColorSpace)", "ColorSpace", true, ""},
                      KeyCase{"TwoCharactersAfterKey", R"({"ColorSpace":)", "ColorSpace", true, ""},
                      KeyCase{"Unclosed", R"({"ColorSpace":"RG)", "ColorSpace", true, "RG"},
                      // The key's text is found anywhere: the first occurrence decides.
                      KeyCase{"KeyInsideAnotherKey",
                              R"({"NDIDisServ":"","NDIDisServIP":"10.0.0.9"})", "NDIDisServ", true,
                              ""},
                      KeyCase{"EscapedValue", R"({"NDIDisServIP":"a\"b\u0026c"})", "NDIDisServIP",
                              true, "a\"b&c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonKeyReadingNoPath, UnsetPathReadsNothing) {
    std::string value = "unchanged";
    // A null path must be refused before the output is changed.
    EXPECT_FALSE(GetJsonString(nullptr, "ColorSpace", value));
    EXPECT_EQ(value, "unchanged");
}

}  // namespace
