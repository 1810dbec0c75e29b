// SPDX-License-Identifier: GPL-2.0-or-later
// Archive files: a 4-byte header, a directory of 512 entries of 20 bytes
// (name of up to 12 characters, NUL padded; data offset and size as signed
// 32-bit little-endian numbers) and the members' data.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit {

constexpr size_t kArcMembers = 512;
constexpr size_t kArcEntryBytes = 20;
constexpr size_t kArcNameBytes = 12;
constexpr size_t kArcDataStart = 4 + kArcMembers * kArcEntryBytes;  // 10244

struct ArcMember {
    std::string name;
    std::vector<uint8_t> data;
};

// A DOS file name: 1-8 characters, optionally a dot and 1-3 more, none of
// them a space, control character or one that DOS keeps for itself.
bool dos_name_ok(const std::string& name, std::string* why);

// The archive of the members in this order, data back to back after the
// directory. Refuses what the directory cannot hold.
bool arc_build(const std::vector<ArcMember>& members, std::vector<uint8_t>* out, std::string* error);
// The used entries of an archive in directory order, with their data.
// Refuses a file that is not a whole archive.
bool arc_parse(const uint8_t* data, size_t n, std::vector<ArcMember>* members, std::string* error);

// Writes the bytes so that the file is whole or not there (an empty vector too).
bool write_host_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error);
bool read_host_file(const std::string& path, std::vector<uint8_t>* data, std::string* error);

}  // namespace gamekit
