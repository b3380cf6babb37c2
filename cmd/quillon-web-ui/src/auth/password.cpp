/*
 * Reads, replaces, makes and checks the password hash of the web UI. getCurrentPassword returns
 * the file's text as it is, and bcrypt_matches puts it through is_bcrypt_hash before crypt_rn sees
 * it, so an empty or foreign text matches no password. bcrypt_hash puts its own result through the
 * same test.
 */
#include "auth/password.h"

#include <crypt.h>
#include <glog/logging.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>

#include "auth/password_file_check.h"
#include "platform/root_path.h"
#include "system/files.h"

namespace webui {

namespace {

constexpr const char* kPasswordFile = "/etc/quillon-passwd";
// The installation's default, kept apart from the password file: a bcrypt hash
// and at most one line feed. Without it no password matches until one is set.
constexpr const char* kDefaultPasswordFile = "/etc/quillon-default-passwd";
constexpr std::string_view kBcryptAlphabet =
    "./ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

std::string defaultPassword() {
    std::string hash = read_file(platform::root_path(kDefaultPasswordFile)).value_or("");
    // is_bcrypt_hash wants exactly 60 characters, so a line feed left on would make the default
    // match nothing.
    if (!hash.empty() && hash.back() == '\n') hash.pop_back();
    return hash;
}

bool equal_in_constant_time(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Gathers the differences over the whole length, so the time taken does not tell how many
    // leading characters agree.
    unsigned char diff = 0;
    for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string getCurrentPassword() {
    const std::string path = platform::root_path(kPasswordFile);
    std::optional<std::string> stored = read_file(path);
    // A readable but empty file counts as stored: the default does not step in, and no password
    // matches.
    if (stored) {
        check_password_file(path, *stored);
        return *stored;
    }
    LOG(INFO) << "Could not retreive webui password - using default one";
    return defaultPassword();
}

bool store_password_hash(const std::string& hash) {
    const std::string path = platform::root_path(kPasswordFile);
    chmod(path.c_str(), 0600);
    return replace_file(path, hash, 0600);
}

bool is_bcrypt_hash(std::string_view hash) {
    // The length goes first: it keeps the fixed indices below within range.
    if (hash.size() != kBcryptHashLength || hash[0] != '$' || hash[1] != '2' || hash[3] != '$' ||
        hash[6] != '$')
        return false;
    if (hash[2] != 'a' && hash[2] != 'b' && hash[2] != 'y') return false;
    if (!std::isdigit(static_cast<unsigned char>(hash[4])) ||
        !std::isdigit(static_cast<unsigned char>(hash[5])))
        return false;
    // "$2a$12$" gives 1 * 10 + 2 = 12; bcrypt defines costs 4 to 31.
    const int cost = (hash[4] - '0') * 10 + (hash[5] - '0');
    if (cost < 4 || cost > 31) return false;
    return hash.find_first_not_of(kBcryptAlphabet, 7) == std::string_view::npos;
}

bool bcrypt_matches(const std::string& password, const std::string& hash) {
    // c_str() would end at a zero byte, and only the part before it would be compared.
    if (!is_bcrypt_hash(hash) || password.find('\0') != std::string::npos) return false;
    auto data = std::make_unique<crypt_data>();
    const char* out = crypt_rn(password.c_str(), hash.c_str(), data.get(), sizeof *data);
    return out != nullptr && equal_in_constant_time(out, hash);
}

std::optional<std::string> bcrypt_hash(const std::string& password, int cost) {
    if (password.find('\0') != std::string::npos) return std::nullopt;
    auto data = std::make_unique<crypt_data>();
    // With no random bytes given, the library draws the salt from the system; a cost it rejects
    // gives null.
    if (crypt_gensalt_rn("$2a$", static_cast<unsigned long>(cost), nullptr, 0, data->setting,
                         sizeof data->setting) == nullptr)
        return std::nullopt;
    const char* out = crypt_rn(password.c_str(), data->setting, data.get(), sizeof *data);
    if (out == nullptr || !is_bcrypt_hash(out)) return std::nullopt;
    return std::string(out);
}

}  // namespace webui
