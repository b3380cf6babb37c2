/*
 * Folds the sources found by a search into the stored list. A name at a new address loses its old
 * entry and is appended at the end, while stored names the search did not see stay where they are.
 */
#include <string>

#include "NDIFInder.h"
#include "ndi/ndi_lib.h"

std::string NDIFinder::getParsedURL(const std::string& fullURL) {
    const size_t scheme = fullURL.find("://");
    if (scheme == std::string::npos) return fullURL;
    const size_t start = scheme + 3;
    const size_t end = fullURL.find("/?", start);
    return fullURL.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void NDIFinder::merge_sources(NdiSrcList& List, const NDIlib_source_t* sources, uint32_t count) {
    // The library may leave a name or an address out (null).
    const auto text = [](const char* s) { return std::string(s != nullptr ? s : ""); };
    for (uint32_t i = 0; i < count; ++i) {
        NdiSrcListstr source{text(sources[i].p_ndi_name),
                             getParsedURL(text(sources[i].p_url_address))};
        bool present = false;
        for (auto it = List.begin(); it != List.end();) {
            if (it->key != source.key) {
                ++it;
            } else if (it->value == source.value) {
                present = true;
                ++it;
            } else {
                present = false;
                it = List.erase(it);
            }
        }
        if (!present) List.push_back(std::move(source));
    }
}
