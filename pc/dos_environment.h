// SPDX-License-Identifier: GPL-2.0-or-later
// A program's environment as DOS keeps it, in a memory block of its own
// whose segment is at 2Ch of the PSP: "NAME=value" strings, each ending in
// a NUL, an empty string after the last, then a word 0001h and the full
// path of the program. Names are kept as SET writes them (upper case);
// values as given.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "pc/memory.h"

namespace pc {

class Environment {
public:
    // What a DOS 5 machine starts with, before any batch file sets more.
    static Environment initial();
    // The block at `seg` (`bytes` long); what does not parse is left out.
    static Environment read(Memory& mem, uint16_t seg, size_t bytes);

    // Bytes the strings take with their closing NUL (what COMMAND's
    // environment size counts), and the whole block with the program's path.
    size_t strings_bytes() const;
    size_t block_bytes() const { return strings_bytes() + 2 + program_.size() + 1; }
    // Writes the block at `seg`; the caller made it large enough.
    void write(Memory& mem, uint16_t seg) const;

    // The value of `name` (matched without regard to case), if it is set.
    std::optional<std::string> get(const std::string& name) const;
    // Sets or (with an empty value) removes `name`.
    void set(const std::string& name, const std::string& value);
    const std::vector<std::string>& strings() const { return vars_; }
    void set_program(const std::string& path) { program_ = path; }

private:
    std::vector<std::string> vars_;  // "NAME=value"
    std::string program_;
};

}  // namespace pc
