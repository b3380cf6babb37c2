/*
 * Writes a source list as JSON in two shapes: the finder's own file, with a count ahead of the
 * members, and the web UI's file, with the members alone. Both take their members from one builder
 * and go through one write step, which replaces the file and notes a failure in
 * NDIFinderWriteFailed.
 */
#include <iostream>
#include <string>

#include "NDIFInder.h"
#include "file_replace/file_replace.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"

namespace {

// The members of a list file: each source as "name":"address", then the
// no-source entry "None":"None". Names and addresses come from the network,
// so they are escaped.
std::string list_members(const NdiSrcList& List) {
    std::string members;
    for (const NdiSrcListstr& entry : List)
        members +=
            '"' + json_text::escape(entry.key) + "\":\"" + json_text::escape(entry.value) + "\",";
    // Each source leaves a comma behind it, so this last entry also keeps the JSON valid.
    return members + R"("None":"None")";
}

}  // namespace

bool NDIFinder::write_list_file(const std::string& file, const std::string& content) {
    std::string error;
    if (file_replace::replace_file(platform::root_path(file), content, 0666, &error)) return true;
    std::cerr << "[ NDIFinder ] Could not write " << file << ": " << error << std::endl;
    NDIFinderWriteFailed = true;
    return false;
}

bool NDIFinder::NDIFinderFileListWrite(const NdiSrcList& List, const std::string& file) {
    std::cout << "[ NDIFinder ] Write List to " << file << std::endl;
    // The count includes the None entry: two sources store 3, and the reader takes one off again.
    return write_list_file(file, R"({"count":)" + std::to_string(List.size() + 1) + R"(,"list":{)" +
                                     list_members(List) + "}}");
}

bool NDIFinder::NDIFinderFileListWriteWebUI(const NdiSrcList& List, const std::string& file) {
    std::cout << "[ NDIFinder ] Write WebUI List to " << file << std::endl;
    return write_list_file(file, '{' + list_members(List) + '}');
}

bool NDIFinder::NDIFinderFileListReset(const std::string& file) {
    std::cout << "[ NDIFinder ] NDIFinderFileListReset()" << file << std::endl;
    const NdiSrcList empty;
    const bool own = NDIFinderFileListWrite(empty, file);
    // The write stands ahead of && so that it also runs when the first one failed.
    return NDIFinderFileListWriteWebUI(empty, NDIFinderWebUIListFileName) && own;
}
