// SPDX-License-Identifier: GPL-2.0-or-later
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

namespace testsupport {

namespace fs = std::filesystem;

// A new folder of its own: a name no other has, made by this call alone.
TempFolder::TempFolder(const std::string& prefix) {
    static std::mt19937_64 generator{std::random_device{}()};
    static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = prefix + ".";
        for (int i = 0; i < 8; ++i) name += kChars[generator() % (sizeof kChars - 1)];
        const fs::path p = fs::temp_directory_path() / name;
        std::error_code ec;
        if (fs::create_directory(p, ec)) {
            // UTF-8 with '/' between names, as the tests write the paths they make from it.
            const std::u8string generic = p.generic_u8string();
            path.assign(generic.begin(), generic.end());
            return;
        }
        if (ec) throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
    }
    throw std::runtime_error("cannot make a folder like " + prefix + ".XXXXXXXX");
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // remove_all reports an error as the largest uintmax_t, so both the count and the folder's
    // absence are checked.
    if (fs::remove_all(path, ec) != static_cast<std::uintmax_t>(-1) && !fs::exists(path)) return;
    // A test may have taken its own rights away: give them back and try again.
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    // The top folder has its rights back by now, so the walk can open it. Each entry gets its
    // rights in the loop body, before the increment that would descend into it.
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path, ec);
}

std::string TempFolder::put(const std::string& rel, const std::string& bytes) const {
    fs::path p = utf8_path(path) / utf8_path(rel);
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
    const std::u8string generic = p.generic_u8string();
    return std::string(generic.begin(), generic.end());
}

std::string read_text(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<uint8_t> read_bytes(const std::string& path) {
    std::ifstream in(utf8_path(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<uint8_t>& data) {
    std::ofstream(utf8_path(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

bool exists(const std::string& path) { return fs::exists(utf8_path(path)); }

}  // namespace testsupport
