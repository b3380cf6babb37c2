#pragma once

#include <string>

// Reads the value of key from a compact JSON settings file written by the web
// UI: the key's text is found anywhere in the file and the value starts three
// characters after it (past the closing quote, the colon and the opening
// quote), up to the closing quote, escapes undone. The path is a system path
// (resolved under the platform root). False, with value unchanged, when the
// file cannot be read (missing, not a regular file, over 64 KiB: reported once)
// or the key's text is not in it.
bool GetJsonString(const char* path, const char* key, std::string& value);
