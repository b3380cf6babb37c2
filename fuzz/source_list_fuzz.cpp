// The engine's source-name file and its resolution of a name through the
// finder's list.
//
// Input: two files cut by a "%%" line: the source-name file and the finder's
// list.

#include <string>
#include <string_view>

#include "NdiReceiver.h"
#include "fuzz_input.h"
#include "standard_json.h"

namespace {

constexpr const char* kNameFile = "/etc/quillon-source1-name";
constexpr const char* kFinderList = "/etc/quillon_ndi_src.json";

// The list as a standard parser reads its last line.
std::optional<fuzz::StandardObject> standard_list(const std::string& file) {
    const size_t cut = file.rfind('\n');
    return fuzz::standard_string_object(
        cut == std::string::npos ? std::string_view(file) : std::string_view(file).substr(cut + 1));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto files = fuzz::write_files(data, size, {kNameFile, kFinderList});
    NdiReceiver e;  // new for every input: it remembers unusable name files

    // A name is one line of bounded length with no byte that would break a log
    // line or the library's text.
    std::string name;
    if (e.get_source_data(kNameFile, name)) {
        FUZZ_CHECK(!name.empty() && name.size() <= 1024);
        FUZZ_CHECK(name.find_first_of(std::string_view("\0\n\r\v\f", 5)) == std::string::npos);
        FUZZ_CHECK(files[0].ends_with(name));
    }

    // A resolved name is a whole key of the list, and every key resolves.
    const auto list = standard_list(files[1]);
    std::string address;
    if (e.GetSourceURLAddress(name, address)) {
        if (list) FUZZ_CHECK(list->members.contains(name));
    } else {
        FUZZ_CHECK(address == "None");
        if (list) FUZZ_CHECK(!list->members.contains(name));
    }
    if (list) {
        for (const auto& member : list->members.items()) {
            FUZZ_CHECK(e.GetSourceURLAddress(member.key(), address));
            if (list->times_named.at(member.key()) == 1)
                FUZZ_CHECK(address == member.value().get<std::string>());
        }
    }
    return 0;
}
