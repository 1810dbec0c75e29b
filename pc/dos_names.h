// SPDX-License-Identifier: GPL-2.0-or-later
// DOS's case rule for names (files, commands, environment variables): the
// ASCII letters in upper case, every other byte as it is.
#pragma once
#include <string>

namespace pc {

inline std::string dos_upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

}  // namespace pc
