/*
 * Tests run against a temporary root: how the memory file is opened, that a mapped window reaches
 * the right physical bytes, which writes are traced, and that a failed mapping ends the program.
 */
#include "platform/physmem.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/physmem_sim.h"
#include "testing/program_command.h"
#include "testing/temp_root.h"

namespace {

constexpr uint32_t kBlock = 0x43C00000;

TEST(PhysicalMemory, OpenedSynchronousAndClosedOnExec) {
    testing_support::TempRoot root;
    const int fd = platform::open_physical_memory();
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_SYNC, O_SYNC);
    EXPECT_EQ(fcntl(fd, F_GETFL) & O_ACCMODE, O_RDWR);
    close(fd);
}

TEST(PhysicalMemory, WindowsReachPhysicalAddressesAndTracedWritesAreLogged) {
    testing_support::TempRoot root;
    const int fd = platform::open_physical_memory();
    auto* words = static_cast<uint32_t*>(platform::map_physical(fd, kBlock, 0x10000, "test block"));
    platform::reg_write(words[1], 7u);
    platform::reg_write_traced(words[2], 0xFFFFFFFFu);
    // Byte 12 of the block, written through a byte reference, so the trace must show 8 bits at
    // kBlock + 12.
    platform::reg_write_traced(reinterpret_cast<uint8_t*>(words)[12], 3);
    uint32_t seen = 0;
    platform::sim::read_physical(kBlock + 4, &seen, sizeof seen);
    EXPECT_EQ(seen, 7u);

    const auto trace = platform::sim::read_mem_trace();
    // Three writes but two entries: the plain reg_write to words[1] must leave no line.
    ASSERT_EQ(trace.size(), 2u);
    EXPECT_EQ(trace[0].phys, kBlock + 8);
    EXPECT_EQ(trace[0].bits, 32u);
    EXPECT_EQ(trace[0].value, 0xFFFFFFFFu);
    EXPECT_EQ(trace[1].phys, kBlock + 12);
    EXPECT_EQ(trace[1].bits, 8u);
    EXPECT_EQ(trace[1].value, 3u);

    platform::unmap_physical(words, 0x10000);
    // A null window is accepted and unmaps nothing.
    platform::unmap_physical(nullptr, 0x10000);
    close(fd);
}

TEST(PhysicalMemoryDeathTest, FailedMappingStopsTheProgramWithAMessage) {
    testing_support::death_tests_in_fresh_process();
    // Descriptor -1 makes mmap fail, and the exit happens in a child process, so the test itself
    // goes on.
    EXPECT_EXIT(platform::map_physical(-1, kBlock, 0x10000, "AV settings block"),
                ::testing::ExitedWithCode(1),
                "cannot map AV settings block at physical 0x43c00000");
}

}  // namespace
