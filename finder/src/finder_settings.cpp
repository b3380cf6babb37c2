#include <iostream>
#include <string>
#include <string_view>

#include "NDIFInder.h"
#include "json_text/json_text.h"
#include "platform/root_path.h"
#include "small_file/limits.h"
#include "small_file/small_file.h"

bool NDIFinder::get_source_data(const std::string& sFileName, std::string& sData) {
    // The extra-address and group files are uploaded through the web UI.
    std::string content;
    const bool read =
        small_file::read(platform::root_path(sFileName), small_file::kUploadedNdiFileLimit,
                         content) == small_file::outcome::read;
    if (read) {
        // What the last read leaves: the last line, or nothing when the file
        // ends with a line break.
        const size_t cut = content.rfind('\n');
        sData = cut == std::string::npos ? content : content.substr(cut + 1);
    }
    if (!read || sData.empty()) {
        std::cout << sFileName << " file read failed." << std::endl;
        return false;
    }
    return true;
}

bool NDIFinder::get_disssrvr(std::string& sData) {
    std::string text;
    if (small_file::read(platform::root_path(NDIFinderDissSrvrFileName), small_file::kSettingsLimit,
                         text) != small_file::outcome::read) {
        std::cout << "[ NDIFinder ] Discovery Server file not found" << std::endl;
        return false;
    }
    std::cout << "[ NDIFinder ] Discovery Server file found " << NDIFinderDissSrvrFileName
              << std::endl;
    static constexpr std::string_view kAddressKey = "NDIDisServIP";
    const size_t at = text.find(kAddressKey);
    // The switch word anywhere turns discovery on; without an address there is
    // no server to use.
    if (text.find("NDIDisServEn") == std::string::npos || at == std::string::npos) {
        std::cout << "[ NDIFinder ] Discovery Server Disabled" << std::endl;
        return false;
    }
    const size_t start = at + kAddressKey.size() + 3;
    sData = start > text.size() ? std::string() : json_text::read_string(text, start).value;
    std::cout << "[ NDIFinder ] Discovery Server Enabled  " << sData << std::endl;
    return true;
}

void NDIFinder::get_ndi_config(std::string& sData) {
    std::string address;
    if (get_disssrvr(address)) {
        sData = R"({"ndi":{"networks":{"discovery":")" + json_text::escape(address) + R"("}}})";
    } else {
        sData = R"({"ndi":{}})";
    }
}
