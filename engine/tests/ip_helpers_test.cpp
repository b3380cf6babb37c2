/*
 * Checks the text helpers for dotted addresses directly on literal inputs: splitting at a
 * separator, judging a whole IPv4 address and testing for digits.
 */
#include "ip_helpers.h"

#include <gtest/gtest.h>

namespace {

TEST(Split, KeepsEmptyParts) {
    EXPECT_EQ(split("a..b.", '.'), (std::vector<std::string>{"a", "", "b", ""}));
    EXPECT_EQ(split("", '.'), (std::vector<std::string>{""}));
    EXPECT_EQ(split("10.0.0.5:5961", '.'), (std::vector<std::string>{"10", "0", "0", "5:5961"}));
}

// Leading zeros do not count against a part, however many there are: 0000000000255 passes as 255.
// The long run of nines must be refused too, so an oversized part may neither wrap into range nor
// throw.
TEST(ValidateIp, AcceptsOnlyFourDecimalPartsUpTo255) {
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"0.0.0.0", true},
        {"255.255.255.255", true},
        {"192.168.001.010", true},
        {"256.1.1.1", false},
        {"1.2.3", false},
        {"1.2.3.4.5", false},
        {"1..2.3", false},
        {"1.2.3.4x", false},
        {"", false},
        {"1.2.3.-4", false},
        {"1.2.3. 4", false},
        {"1.2.3.99999999999999999999", false},
        {"1.2.3.0000000000255", true},
    };
    for (const auto& c : cases) EXPECT_EQ(validateIP(c.text), c.valid) << c.text;
}

TEST(IsNumber, DigitsOnlyAndNotEmpty) {
    EXPECT_FALSE(isNumber(""));
    EXPECT_FALSE(isNumber("12a"));
    EXPECT_TRUE(isNumber("0042"));
}

}  // namespace
