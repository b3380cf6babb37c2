#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace webui {

inline constexpr int kPasswordCost = 12;
inline constexpr std::size_t kBcryptHashLength = 60;

// The stored password hash: the password file's whole content, nothing
// trimmed, or the installation's default hash while the file cannot be read.
std::string getCurrentPassword();

// Replaces the password file with hash alone, readable by its owner only (also
// when an older file was readable by others); false when it could not.
bool store_password_hash(const std::string& hash);

// A well-formed bcrypt hash of version 2a, 2b or 2y; anything else (an empty
// file, an old DES or MD5 crypt string) never matches a password.
bool is_bcrypt_hash(std::string_view hash);

// The bcrypt comparison: salt and cost from the hash, the password's first 72
// bytes. False for a malformed hash and for a password with a zero byte.
bool bcrypt_matches(const std::string& password, const std::string& hash);

// A new hash of version 2a at the given cost, or nullopt when hashing fails.
std::optional<std::string> bcrypt_hash(const std::string& password, int cost = kPasswordCost);

}  // namespace webui
