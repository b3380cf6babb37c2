#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

#include "forms/form.h"

namespace webui {

// An NDI file holds a line of addresses or group names; anything larger is
// not one.
inline constexpr std::uint64_t kNdiFileLimit = 1u << 20;

// The last element of a file name as the browser sent it ("C:\dir\fw.bin" and
// "dir/fw.bin" both give "fw.bin").
std::string last_path_element(const std::string& browser_name);

// Why a name cannot be the update package's name in /tmp, or empty text when
// it can: it must be one plain file name that is not hidden and none of the
// system's own files there (update lock, package path, capture markers, ...).
std::string refused_package_name(const std::string& name);

// The size of an uploaded file, or nullopt when its bytes cannot be opened.
std::optional<std::uint64_t> upload_size(const FormFile& file);

// Stores the upload's bytes as path, whole: they go into a new private file
// beside the file path names, which is then renamed over it. Links are
// followed as whole-file replacement follows them (file_replace.h): a linked
// settings file stays a link, a link in /tmp is replaced. On failure path is
// as it was and *error says why.
bool store_upload(const FormFile& file, const std::string& path, mode_t mode, std::string* error);

}  // namespace webui
