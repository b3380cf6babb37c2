/*
 * Turns the command-line words into finder actions: an argument is hashed with str2int, and the
 * hash picks help, listing, a run, or a reset followed by a run. The result tells whether the list
 * files could be written.
 */
#include <iostream>

#include "NDIFInder.h"

namespace {

// Hash values of the command-line words.
constexpr unsigned kHelpWord = 5861184;    // -h
constexpr unsigned kListWord = 193433623;  // -ls
constexpr unsigned kRunWord = 2087897281;  // -run

constexpr const char* kUsageLines[] = {
    "-run                         Run Finder once.",
    "-ls                          List source file.",
    "-rs                          Reset source file and Run Finder once.",
};

}  // namespace

void NDIFinder::usage() {
    for (const char* line : kUsageLines) std::cout << line << std::endl;
}

bool NDIFinder::NDIFinderStart(int argc, char** argv) {
    const auto reset_and_run = [this] {
        NDIFinderFileListReset(NDIFinderSrcListFileName);
        std::cout << "[ NDIFinder ] run ones " << std::endl;
        NDIFinderFindSrcs(true);
    };
    // Without an argument list there is no word to read, so reset and run is the default; with
    // argc 1 the loop below does nothing.
    if (argc <= 0) {
        reset_and_run();
        return !NDIFinderWriteFailed;
    }
    for (int i = 1; i < argc; ++i) {
        switch (str2int(argv[i])) {
            case kHelpWord:
                usage();
                break;
            case kListWord:
                NDIFinderFileListPrint(NDIFinderSrcListFileName, 0);
                break;
            case kRunWord:
                std::cout << "[ NDIFinder ] run ones " << std::endl;
                NDIFinderFindSrcs(true);
                break;
            default:  // -rs, and any word not known
                reset_and_run();
        }
    }
    // The flag is not cleared here, so one failed write makes the result false even if later words
    // succeed.
    return !NDIFinderWriteFailed;
}
