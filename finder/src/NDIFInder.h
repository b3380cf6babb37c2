#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

// One NDI source: its name and its address (host, colon, port).
struct NdiSrcListstr {
    std::string key;
    std::string value;

    bool operator==(const NdiSrcListstr&) const = default;
};

// Sources in the order they were first seen.
using NdiSrcList = std::list<NdiSrcListstr>;

struct NDIlib_source_t;

// The source finder: searches the network for NDI sources and keeps the two
// source list files (its own and the one the web UI and the decoders read).
class NDIFinder {
  public:
    NDIFinder();
    ~NDIFinder();

    // Acts on each command-line argument in turn; false when a list file
    // could not be written.
    bool NDIFinderStart(int argc, char** argv);
    void usage();
    void NDIFinderStop();

    // One finding pass: search, merge into the stored list, write both lists.
    bool NDIFinderFindSrcs(bool RunOneTime);

    bool NDIFinderFileListRead(NdiSrcList& List, const std::string& file);
    int NDIFinderGetFileListCount(const std::string& file);
    // The writers say why on standard error and answer false when the file
    // could not be replaced; it is then left as it was.
    bool NDIFinderFileListWrite(const NdiSrcList& List, const std::string& file);
    bool NDIFinderFileListWriteWebUI(const NdiSrcList& List, const std::string& file);
    bool NDIFinderFileListReset(const std::string& file);
    void NDIFinderFileListPrint(const std::string& file, int printsel);
    void NDIFinderListPrint(const NdiSrcList& List, int printsel);

    bool get_source_data(const std::string& sFileName, std::string& sData);
    bool get_disssrvr(std::string& sData);
    void get_ndi_config(std::string& sData);
    std::string getParsedURL(const std::string& fullURL);
    uint64_t getMonotonicValue();

    // Merges the sources the network shows into List (names never leave it; a
    // source whose address changed moves to the end).
    void merge_sources(NdiSrcList& List, const NDIlib_source_t* sources, uint32_t count);

    const std::string NDIFinderSrcListFileName;
    const std::string NDIFinderGroupListFileName;
    const std::string NDIFinderOffSnSrcListFileName;
    const std::string NDIFinderDissSrvrFileName;
    const std::string NDIFinderWebUIListFileName;
    std::atomic<bool> NDIFinderRunning;
    // A list file could not be written since the program started.
    bool NDIFinderWriteFailed = false;

  private:
    bool write_list_file(const std::string& file, const std::string& content);
};

// Hash by which the command-line words are recognised: 5381 at the end of the
// text; each byte from the last to the first folds in as (h * 33) ^ byte.
unsigned str2int(const char* str, int h = 0);

// Milliseconds of a monotonic clock reading, in 64 bits whatever the width of
// the platform's time_t and long.
uint64_t milliseconds_of(int64_t seconds, int64_t nanoseconds);
