#pragma once

#include <string>
#include <vector>

namespace testing_support {

// The command that runs argv. In a cross build whose tests run under an
// emulator, a program built for the same machine as this test is started
// through that emulator; anything else (the system's tools, scripts) runs as
// it is. Every test starts the programs of this tree through here.
std::vector<std::string> program_command(std::vector<std::string> argv);

// The emulator's words, blank-separated, as QUILLON_TEST_EMULATOR holds them;
// empty when the tests run natively. Programs that the tests start get it in
// their environment, so that the unit stand-ins they run start this tree's
// programs through the same emulator.
std::string emulator_words();

// Death tests of this process run in a fresh process: the test program started
// anew. Under an emulator, which cannot start it from inside, they fork
// instead; CTest runs every case in a process of its own there anyway.
void death_tests_in_fresh_process();

}  // namespace testing_support
