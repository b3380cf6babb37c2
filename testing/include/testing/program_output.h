#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "testing/child_process.h"

namespace testing_support {

// How many times part appears in text, overlapping ones counted.
size_t occurrences(const std::string& text, const std::string& part);

// Each text must appear in the output after the one before it.
void expect_in_order(const std::string& out, const std::vector<std::string>& texts);

// The program must end by itself within the time, with status 0.
void expect_clean_exit(ChildProcess& app, std::chrono::milliseconds within);

}  // namespace testing_support
