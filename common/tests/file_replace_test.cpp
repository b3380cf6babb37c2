// Whole-file replacement through symbolic links.
#include "file_replace/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A replaced file keeps at most its permission bits, never setuid, setgid or
// sticky; in a folder others may write to, what stands there may have been
// planted (a root process would otherwise turn it into a setuid file of its
// own), so the new file gets the mode its writer asks for.
TEST(FileReplace, AReplacedFileKeepsOnlyPermissionBitsFromAFolderOnlyItsOwnerWrites) {
    const fs::path top =
        fs::temp_directory_path() / ("file-replace-mode-" + std::to_string(getpid()));
    fs::remove_all(top);
    fs::create_directories(top / "dir");
    const mode_t mask = umask(0);
    umask(mask);
    const struct {
        const char* what;
        mode_t folder;
        mode_t old_mode;
        mode_t expected;
    } cases[] = {
        {"own folder, plain file", 0755, 0640, 0640},
        {"own folder, setuid and setgid", 0755, 06777, 0777},
        {"own folder, sticky", 0755, 01744, 0744},
        {"sticky folder everyone writes to", 01777, 06777, 0600 & ~mask},
        {"folder everyone writes to", 0777, 0666, 0600 & ~mask},
        {"folder its group writes to", 0775, 04755, 0600 & ~mask},
    };
    for (const auto& c : cases) {
        const fs::path file = top / "dir" / "message";
        fs::permissions(top / "dir", fs::perms(0755));
        fs::remove(file);
        std::ofstream(file) << "planted";
        // Another user's file, as anyone could leave it in /tmp.
        if (geteuid() == 0) {
            ASSERT_EQ(chown(file.c_str(), 65534, 65534), 0) << c.what;
        }
        ASSERT_EQ(chmod(file.c_str(), c.old_mode), 0) << c.what;
        ASSERT_EQ(chmod((top / "dir").c_str(), c.folder), 0) << c.what;

        std::string error;
        ASSERT_TRUE(file_replace::replace_file(file.string(), "message", 0600, &error))
            << c.what << ": " << error;
        struct stat st {};
        ASSERT_EQ(stat(file.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.expected) << c.what;
        EXPECT_EQ(st.st_uid, geteuid()) << c.what;
        EXPECT_EQ(read(file), "message") << c.what;
    }
    fs::remove_all(top);
}
