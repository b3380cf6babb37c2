#include <iostream>

#include "NDIFInder.h"
#include "file_replace/file_replace.h"
#include "ndi/ndi_lib.h"
#include "platform/root_path.h"

NDIFinder m_NDIFinder;

// Ends a running search loop after its current wait. Not installed: SIGINT
// keeps its default action, and the list files are only ever replaced whole.
void sigint_handler(int) { m_NDIFinder.NDIFinderStop(); }

int main(int argc, char** argv) {
    if (!NDIlib_initialize()) return 0;
    std::cout << "[ NDIFinder ] NDIFinderStart CALL" << std::endl;
    // List files of a run that was killed mid-write.
    file_replace::remove_stale_temporaries(platform::root_path("/etc"));
    // A list that could not be written is a failure the caller must see.
    const bool written = m_NDIFinder.NDIFinderStart(argc, argv);
    NDIlib_destroy();
    return written ? 0 : 1;
}
