// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh folder under the temporary folder, removed with everything in it
// when the object goes (also when a test fails half-way).
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A path the tests hold as UTF-8 (as the programs do), for the file system
// (which on Windows takes narrow names in the system's code page otherwise).
inline std::filesystem::path utf8_path(const std::string& s) { return std::u8string(s.begin(), s.end()); }

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "vor2-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path;
    // `rel` inside the folder.
    std::string at(const std::string& rel) const { return path + "/" + rel; }
    // Writes `bytes` as `rel` (making the folders on the way); its full path.
    std::string put(const std::string& rel, const std::string& bytes) const;
};

std::string read_text(const std::string& path);
std::vector<uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, const std::vector<uint8_t>& data);
bool exists(const std::string& path);

}  // namespace testsupport
