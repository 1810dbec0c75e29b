// SPDX-License-Identifier: GPL-2.0-or-later
// The rule that keeps a second run of the opening from finding the first
// run's state: every file of the opening's library with writable data
// defines a reset, and program_load() calls it. Read from the library's
// object files, so that a new global, a new file or a dropped call is seen
// whatever the source says.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/run_program.h"

namespace {

struct ObjectFile {
    std::set<std::string> state;   // writable data and bss objects
    std::set<std::string> resets;  // the opening::reset_*() it defines
    std::set<std::string> calls;   // the functions it calls in other files
};

// Files whose state is set before every use, or only read, with why.
const std::map<std::string, std::string> kNoReset = {
    {"ani_tbl.cpp.o", "the animation table: the program only reads it"},
    {"guru.cpp.o", "the transition's work area, set up at the start of each transition"},
    {"piload.cpp.o", "the picture decoder, set up at the start of each decode"},
};

// nm's System V listing of the library: archive:member:name|value|class|type|size|line|section.
std::map<std::string, ObjectFile> read_library(const std::string& archive) {
    testsupport::RunResult r = testsupport::run_shell("nm -A -f sysv '" + archive + "'");
    EXPECT_EQ(r.status, 0) << r.output;
    static const std::regex reset(R"(_ZN7opening\d+(reset_\w+)Ev)");
    std::map<std::string, ObjectFile> files;
    std::istringstream in(r.output);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string s; std::getline(fields, s, '|');) f.push_back(s.substr(0, s.find_last_not_of(' ') + 1));
        if (f.size() < 7 || f[0].rfind(archive + ":", 0) != 0) continue;
        std::string rest = f[0].substr(archive.size() + 1);
        size_t colon = rest.find(':');
        if (colon == std::string::npos) continue;
        ObjectFile& o = files[rest.substr(0, colon)];
        std::string name = rest.substr(colon + 1), cls = f[2].substr(f[2].find_first_not_of(' '));
        std::string type = f[3].substr(f[3].find_first_not_of(' ')), section = f[6];
        std::smatch m;
        if (cls == "U") {
            if (std::regex_match(name, m, reset)) o.calls.insert(m[1]);
        } else if (cls == "T" && std::regex_match(name, m, reset)) {
            o.resets.insert(m[1]);
        } else if (type == "OBJECT" && name.rfind("__", 0) != 0 && name.rfind("DW.ref.", 0) != 0 &&
                   std::regex_search(section, std::regex(R"(^\.(t?bss|t?data)\b)")) &&
                   section.rfind(".data.rel.ro", 0) != 0) {
            o.state.insert(name);  // names the compiler or a sanitizer adds start with "__"
        }
    }
    return files;
}

TEST(ProgramLoad, ResetsEveryFileOfTheOpeningThatHasState) {
    const std::map<std::string, ObjectFile> files = read_library(OPENING_LIBRARY);
    ASSERT_TRUE(files.count("program_load.cpp.o")) << "no program_load.cpp.o in " << OPENING_LIBRARY;
    const std::set<std::string>& called = files.at("program_load.cpp.o").calls;
    int with_state = 0;
    for (const auto& [file, o] : files) {
        if (o.state.empty()) continue;
        ++with_state;
        if (kNoReset.count(file)) continue;
        std::string globals;
        for (const std::string& s : o.state) globals += " " + s;
        EXPECT_FALSE(o.resets.empty()) << file << " has state but no reset_*():" << globals;
        for (const std::string& r : o.resets)
            EXPECT_TRUE(called.count(r)) << "program_load() does not call " << r << "() of " << file;
    }
    // The listing was read: most of the library's files keep state.
    EXPECT_GE(with_state, 15);
    for (const auto& [file, why] : kNoReset) {
        auto it = files.find(file);
        EXPECT_TRUE(it != files.end() && !it->second.state.empty())
            << file << " is excused (" << why << ") but has no state";
    }
}

}  // namespace
