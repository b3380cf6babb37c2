#include "testing/program_command.h"

#include <elf.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

// The machine an ELF file is built for, or EM_NONE when it is not one.
unsigned elf_machine(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    unsigned char header[EI_NIDENT + 4] = {};
    if (!file.read(reinterpret_cast<char*>(header), sizeof header) ||
        std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return EM_NONE;
    const unsigned lo = header[EI_NIDENT + 2];
    const unsigned hi = header[EI_NIDENT + 3];
    return header[EI_DATA] == ELFDATA2MSB ? (lo << 8 | hi) : (hi << 8 | lo);
}

// The emulator's words (program, then options).
std::vector<std::string> emulator() {
    std::vector<std::string> words;
    std::istringstream in(emulator_words());
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::string emulator_words() { return QUILLON_TEST_EMULATOR; }

std::vector<std::string> program_command(std::vector<std::string> argv) {
    std::vector<std::string> command = emulator();
    // Under an emulator this process reads its own file as the emulated machine's.
    if (command.empty() || argv.empty() || elf_machine(argv[0]) == EM_NONE ||
        elf_machine(argv[0]) != elf_machine("/proc/self/exe"))
        return argv;
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

void death_tests_in_fresh_process() {
    GTEST_FLAG_SET(death_test_style, emulator().empty() ? "threadsafe" : "fast");
}

}  // namespace testing_support
