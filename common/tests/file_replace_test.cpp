// Whole-file replacement through symbolic links.
#include "file_replace/file_replace.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::size_t files_in(const fs::path& folder) {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += !e.is_directory();
    return n;
}

}  // namespace

// /etc kept read-only, its writable files linked into a persistent folder.
TEST(FileReplace, ALinkStaysALinkAndItsTargetIsReplaced) {
    const fs::path top =
        fs::temp_directory_path() / ("file-replace-" + std::to_string(getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(top);
    const struct {
        const char* what;
        fs::path link_target;  // as written in the link
    } cases[] = {
        {"absolute link", top / "persist" / "hostname"},
        {"relative link", "../persist/hostname"},
        {"link to a link", "hostname-link"},
    };
    for (const auto& c : cases) {
        fs::remove_all(top);
        fs::create_directories(top / "etc");
        fs::create_directories(top / "persist");
        std::ofstream(top / "persist" / "hostname") << "old\n";
        fs::create_symlink(top / "persist" / "hostname", top / "etc" / "hostname-link");
        const fs::path link = top / "etc" / "hostname";
        fs::create_symlink(c.link_target, link);

        std::string error;
        ASSERT_TRUE(file_replace::replace_file(link.string(), "studio\n", 0666, &error))
            << c.what << ": " << error;
        EXPECT_TRUE(fs::is_symlink(link)) << c.what;
        EXPECT_EQ(fs::read_symlink(link), c.link_target) << c.what;
        EXPECT_EQ(read(top / "persist" / "hostname"), "studio\n") << c.what;
        EXPECT_EQ(files_in(top / "persist"), 1u) << c.what << ": no temporary left beside it";
    }
    // A link whose target does not exist yet: the target is created.
    fs::remove(top / "persist" / "hostname");
    ASSERT_TRUE(file_replace::replace_file((top / "etc" / "hostname").string(), "new\n"));
    EXPECT_TRUE(fs::is_symlink(top / "etc" / "hostname"));
    EXPECT_EQ(read(top / "persist" / "hostname"), "new\n");
    fs::remove_all(top);
}
