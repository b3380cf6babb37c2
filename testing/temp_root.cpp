/*
 * Builds a throwaway directory tree that serves as the file system root and names it in
 * QUILLON_ROOT while the object lives. The other methods find their files through path. The
 * variable belongs to the process, so only one root at a time can be in force.
 */
#include "testing/temp_root.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testing_support {

TempRoot::TempRoot() {
    std::string tmpl = (fs::temp_directory_path() / "quillon-root-XXXXXX").string();
    // mkdtemp writes the chosen name over the X characters, so tmpl holds the real path
    // afterwards.
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = tmpl;
    for (const char* sub : {"etc", "tmp", "dev", "bin", "etc/network", "etc/dhcp"}) {
        fs::create_directories(fs::path(dir_) / sub);
        // Set explicitly because the umask can narrow the mode of a new directory.
        fs::permissions(fs::path(dir_) / sub, fs::perms(0755));
    }
    // Like the real one: everyone may write there, and only remove their own.
    fs::permissions(fs::path(dir_) / "tmp", fs::perms(01777));
    std::ofstream(fs::path(dir_) / "dev/mem").close();
    fs::resize_file(fs::path(dir_) / "dev/mem", kDevMemSize);
    setenv("QUILLON_ROOT", dir_.c_str(), 1);
}

TempRoot::~TempRoot() {
    unsetenv("QUILLON_ROOT");
    if (std::getenv("QUILLON_KEEP_ROOT") != nullptr) return;
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::string TempRoot::path(std::string_view absolute) const {
    std::string out = dir_;
    // "etc/x" and "/etc/x" give the same path.
    if (absolute.empty() || absolute.front() != '/') out.push_back('/');
    out.append(absolute);
    return out;
}

void TempRoot::write(std::string_view absolute, std::string_view content) const {
    const fs::path p = path(absolute);
    fs::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

std::string TempRoot::read(std::string_view absolute) const {
    // A file that cannot be opened reads as an empty string, not an error.
    std::ifstream in(path(absolute), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool TempRoot::exists(std::string_view absolute) const { return fs::exists(path(absolute)); }

}  // namespace testing_support
