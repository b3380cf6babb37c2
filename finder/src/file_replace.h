#pragma once

#include <string>
#include <string_view>

// Replaces the file at path whole: the content goes to a new file beside it,
// which is synced and renamed over path, so a reader sees the old file or the
// new one, never a part. False, with the old file untouched, on any failure.
bool replace_file(const std::string& path, std::string_view content);
