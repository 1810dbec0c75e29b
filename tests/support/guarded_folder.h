// SPDX-License-Identifier: GPL-2.0-or-later
// A temporary data folder for the harnesses that let outside input reach
// DOS files: beside it lie a file and a directory that nothing may touch.
#pragma once
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace testsupport {

struct GuardedFolder {
    std::filesystem::path tmp, data, guard;
    explicit GuardedFolder(const char* prefix) {
        std::string tmpl = std::string("/tmp/") + prefix + ".XXXXXX";
        tmp = mkdtemp(tmpl.data());
        data = tmp / "data";
        guard = tmp / "GUARD.TXT";
        std::filesystem::create_directories(data);
        std::filesystem::create_directory(tmp / "OUT");
        std::ofstream(guard) << "guard";
    }
    ~GuardedFolder() { std::filesystem::remove_all(tmp); }
    // Nothing outside the data folder may change.
    void check() const {
        std::ifstream in(guard);
        std::string s;
        in >> s;
        if (s != "guard" || !std::filesystem::is_empty(tmp / "OUT")) abort();
        auto n = std::distance(std::filesystem::directory_iterator(tmp), std::filesystem::directory_iterator());
        if (n != 3) abort();  // data, OUT, GUARD.TXT
    }
};

}  // namespace testsupport
