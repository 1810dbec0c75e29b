// SPDX-License-Identifier: GPL-2.0-or-later
// The path table of a floppy installation ("file.com"): for each file a
// NUL-terminated name and a NUL-terminated value, back to back. A value that
// starts with a character up to "A" is a directory prefix; anything else is
// the label of the disk that holds the file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace gamekit {

constexpr size_t kPathTableEntries = 1600;  // the entries the program ever consults
constexpr size_t kPathMax = 95;             // a resolved path, terminator not counted

// From text: one entry a line, "NAME VALUE"; blank lines and lines starting
// with '#' are skipped; a doubled backslash stands for one. Refuses what the
// program could not use, naming the line.
bool pathtable_build(const std::string& text, std::vector<uint8_t>* out, std::string* error);

}  // namespace gamekit
