#pragma once

#include <cstddef>

// The most each kind of small file may hold; a larger one is not read.
namespace small_file {

// Settings files: the web UI's compact JSON settings, the receive settings,
// the 4K program's HDMI output settings, the finder's discovery settings. They
// hold a handful of short values.
inline constexpr std::size_t kSettingsLimit = 64 * 1024;
// A one-line source name file: any NDI source name with plenty to spare.
inline constexpr std::size_t kNameLimit = 1024;
// The finder's source lists: thousands of names with their addresses.
inline constexpr std::size_t kSourceListLimit = 4 * 1024 * 1024;
// The uploaded NDI files (extra addresses, groups), as the web UI takes them.
inline constexpr std::size_t kUploadedNdiFileLimit = 1024 * 1024;
// A captured frame's one-line description: six numbers and their keys.
inline constexpr std::size_t kCaptureInfoLimit = 4096;

}  // namespace small_file
