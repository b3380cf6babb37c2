// When a waiting receiver reads the registry folder again: after any change,
// and on every retry while the folder's last change is too recent to tell a
// second change within the same clock tick from none.

#include "loopback/registry_watch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "testing/temp_root.h"

namespace {

using namespace std::chrono_literals;
using ndi_loopback::RegistryWatch;
using testing_support::TempRoot;

// Longer than the time after which a folder's last change counts as settled.
constexpr auto kSettle = 1200ms;

TEST(RegistryWatch, FolderIsReadAgainOnlyWhenItMayHaveChanged) {
    TempRoot root;
    const std::string dir = root.path("/run/registry");
    RegistryWatch watch(dir);
    EXPECT_TRUE(watch.may_have_changed()) << "first look";
    EXPECT_TRUE(watch.may_have_changed()) << "a folder not there is looked for every time";

    std::filesystem::create_directories(dir);
    EXPECT_TRUE(watch.may_have_changed()) << "created";
    EXPECT_TRUE(watch.may_have_changed()) << "changed too recently to be sure";
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(watch.may_have_changed()) << "the last read was not yet sure";
    EXPECT_FALSE(watch.may_have_changed()) << "settled and unchanged";

    root.write("/run/registry/a.json", "{}");
    EXPECT_TRUE(watch.may_have_changed()) << "an entry added";
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(watch.may_have_changed());
    EXPECT_FALSE(watch.may_have_changed());

    std::filesystem::rename(dir + "/a.json", dir + "/b.json");
    EXPECT_TRUE(watch.may_have_changed()) << "an entry replaced by a rename";
    std::this_thread::sleep_for(kSettle);
    EXPECT_TRUE(watch.may_have_changed());
    EXPECT_FALSE(watch.may_have_changed());
    watch.forget();
    EXPECT_TRUE(watch.may_have_changed()) << "forgotten";
}

}  // namespace
