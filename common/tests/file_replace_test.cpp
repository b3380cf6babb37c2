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
        // Folders only their owner writes to: links there are followed.
        fs::permissions(top / "etc", fs::perms(0755));
        fs::permissions(top / "persist", fs::perms(0755));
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

// Anyone may plant a link in a folder everyone writes to (/tmp): it is
// replaced itself, and what it names is never touched.
TEST(FileReplace, ALinkInAFolderOthersWriteToIsReplacedItself) {
    const fs::path top =
        fs::temp_directory_path() / ("file-replace-tmp-" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "etc");
    fs::create_directories(top / "tmp");
    fs::permissions(top / "etc", fs::perms(0755));
    std::ofstream(top / "etc" / "precious") << "keep me";
    const struct {
        const char* what;
        fs::perms folder;
    } cases[] = {
        {"sticky folder everyone writes to", fs::perms(01777)},
        {"folder its group writes to", fs::perms(0775)},
    };
    for (const auto& c : cases) {
        fs::permissions(top / "tmp", c.folder);
        const fs::path link = top / "tmp" / "display";
        fs::remove(link);
        fs::create_symlink(top / "etc" / "precious", link);
        ASSERT_TRUE(file_replace::replace_file(link.string(), "message", 0600)) << c.what;
        EXPECT_FALSE(fs::is_symlink(link)) << c.what;
        EXPECT_EQ(read(link), "message") << c.what;
        EXPECT_EQ(fs::status(link).permissions(), fs::perms(0600)) << c.what;
        EXPECT_EQ(read(top / "etc" / "precious"), "keep me") << c.what;
    }
    fs::remove_all(top);
}
