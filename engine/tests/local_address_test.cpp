// The local address is read from the interface list; these tests build the
// interfaces they need in a network namespace of their own (needs root and
// veth; skipped where the namespace cannot be made).
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <optional>
#include <string>

#include "testing/child_process.h"
#include "testing/program_command.h"

namespace {

using namespace std::chrono_literals;

// Runs the address probe (an engine built and its address printed) in a fresh
// network namespace after the given shell set-up of its interfaces; returns
// its output, or nullopt when the namespace could not be made.
std::optional<std::string> probe_in_namespace(const std::string& setup) {
    const std::string script = setup + " && exec \"$@\"";
    std::vector<std::string> argv = {"/usr/bin/unshare", "-n", "/bin/sh", "-c", script, "sh"};
    const std::vector<std::string> probe = testing_support::program_command(
        {testing_support::built_program("engine/local-address-probe")});
    argv.insert(argv.end(), probe.begin(), probe.end());
    testing_support::ChildProcess child(argv);
    const auto status = child.wait_exit(30s);
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return child.output();
}

class LocalAddress : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!probe_in_namespace("true")) GTEST_SKIP() << "no network namespace here";
    }
};

TEST_F(LocalAddress, TakesEth0AddressAndPrintsIt) {
    const auto out = probe_in_namespace(
        "ip link add eth0 type veth peer name peer0 && ip addr add 192.168.1.10/24 dev eth0");
    ASSERT_TRUE(out);
    EXPECT_NE(out->find(" 01 IP name 192.168.1.10 \n"), std::string::npos) << *out;
    EXPECT_NE(out->find("Local IP : 192.168.1.10\n"), std::string::npos) << *out;
    EXPECT_NE(out->find("probe ip=[192.168.1.10] available=1"), std::string::npos) << *out;
}

TEST_F(LocalAddress, LastOfSeveralAddressesWinsAndEachIsPrinted) {
    const auto out = probe_in_namespace(
        "ip link add eth0 type veth peer name peer0 && ip addr add 192.168.1.10/24 dev eth0 && "
        "ip addr add 10.1.2.3/8 dev eth0");
    ASSERT_TRUE(out);
    EXPECT_NE(out->find(" 01 IP name 192.168.1.10 \n"), std::string::npos) << *out;
    EXPECT_NE(out->find(" 01 IP name 10.1.2.3 \n"), std::string::npos) << *out;
    EXPECT_NE(out->find("probe ip=[10.1.2.3] available=1"), std::string::npos) << *out;
}

TEST_F(LocalAddress, AliasAndOtherInterfacesDoNotCount) {
    const auto out = probe_in_namespace(
        "ip link add eth1 type veth peer name eth0x && ip addr add 192.168.5.5/24 dev eth1 && "
        "ip link add eth0 type veth peer name peer0 && "
        "ip addr add 10.9.9.9/8 dev eth0 label eth0:1");
    ASSERT_TRUE(out);
    EXPECT_EQ(out->find("Local IP"), std::string::npos) << *out;
    EXPECT_NE(out->find("probe ip=[] available=0"), std::string::npos) << *out;
}

}  // namespace
