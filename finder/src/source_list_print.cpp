#include <iostream>
#include <string>

#include "NDIFInder.h"
#include "json_text/json_text.h"

void NDIFinder::NDIFinderFileListPrint(const std::string& file, int printsel) {
    std::cout << "[ NDIFinder ] NDIFinderFileListPrint() " << file << std::endl;
    NdiSrcList List;
    NDIFinderFileListRead(List, file);
    NDIFinderListPrint(List, printsel);
}

// Entries are printed as the list file holds them (escaped), so a name from
// the network cannot put control characters on the terminal.
void NDIFinder::NDIFinderListPrint(const NdiSrcList& List, int printsel) {
    if (List.empty()) return;
    std::cout << "[ NDIFinder ] NDIFinderListPrint list size " << List.size() << std::endl;
    for (const NdiSrcListstr& entry : List) {
        const std::string key = json_text::escape(entry.key);
        const std::string value = json_text::escape(entry.value);
        std::string shown;
        switch (printsel) {
            case 1:
                shown = key;
                break;
            case 2:
                shown = value;
                break;
            default:
                shown = key + "\":\"" + value;
        }
        std::cout << "              \"" << shown << '"' << std::endl;
    }
}
