// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/hints.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>

#include "host/terminal.h"
#include "pc/console.h"
#include "pc/dos_files.h"
#include "pc/dos_kernel.h"
#include "platform/host_files.h"

namespace host {

namespace {

const char* const kDemoAdvice = "make a demo folder with 'vor2-kit demo DIR' and give it as --data DIR";

// The entry of `dir` named `name` without regard to case, or "".
std::string find_nocase(const std::string& dir, const std::string& name) {
    std::string found;
    std::vector<std::string> names;
    platform::list_folder(dir, &names);
    for (const std::string& n : names)
        if (strcasecmp(n.c_str(), name.c_str()) == 0) found = dir + "/" + n;
    return found;
}

// A host folder for a message: resolved, its control bytes made visible.
std::string absolute(const std::string& path) {
    std::string real = platform::resolved_path(path);
    return printable(real.empty() ? path : real, 400);
}

std::string upper(std::string s) {
    for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The last component of a DOS path.
std::string dos_base(const std::string& path) {
    size_t cut = path.find_last_of("\\/:");
    return upper(cut == std::string::npos ? path : path.substr(cut + 1));
}

// What the system's error on a write means for the player, and what to do.
std::string write_failure_advice(int error) {
    const std::string said = std::string("(") + std::strerror(error) + ")";
    if (platform::out_of_room(error)) return "the disk is full " + said + ": free some space on it and run again";
    switch (error) {
        case EROFS:
            return "the folder is on a read-only disk " + said +
                   ": copy the game folder to a disk you can write and give it as --data DIR";
        case EACCES:
        case EPERM:
            return "no permission to write there " + said +
                   ": make the folder yours (chmod u+w) or copy it and give the copy as --data DIR";
        default: return "the system refused it " + said + ": check the disk and run again";
    }
}

}  // namespace

std::string write_failure_hint(pc::Machine& m) {
    const auto& refused = m.dos().files().write_failure();
    if (!refused) return "";
    return printable(dos_base(refused->name)) + " could not be written in " + absolute(refused->host_dir) + ": " +
           write_failure_advice(refused->error);
}

std::string file_hint(pc::Machine& m, const std::string& data_dir, const std::string& drive_b, bool failed) {
    const std::string said = upper(m.console().raw());
    if (said.empty()) return "";
    // The host failed the program's files (its warning says how): the files are not to blame.
    if (m.dos().files().host_faults() > 0)
        return "the host could not give the program its files (see the warning above): "
               "free what the warning names (open files: 'ulimit -n'; memory) and run again";
    // A file the program could not write because the host refused it: the
    // system's reason, not the file, is to blame.
    if (const auto& refused = m.dos().files().write_failure()) {
        std::string base = dos_base(refused->name);
        if (!base.empty() && said.find(base) != std::string::npos) return write_failure_hint(m);
    }
    // A file the program looked for, was not given, and names in its message.
    const auto& missed = m.dos().files().missed();
    for (auto it = missed.rbegin(); it != missed.rend(); ++it) {
        std::string base = dos_base(it->name);
        if (base.empty() || said.find(base) == std::string::npos) continue;
        return printable(base) + " is not in " + absolute(it->host_dir) + ", the folder searched for '" +
               printable(it->name) + "': give the game folder as --data DIR, or " + kDemoAdvice;
    }
    if (!failed) return "";
    // A file the message names that is there: it was not what the program expects.
    static const std::regex kName("[A-Z0-9_$~!#%&@^-]{1,8}\\.[A-Z0-9_]{1,3}");
    for (std::sregex_iterator it(said.begin(), said.end(), kName), end; it != end; ++it) {
        const std::string name = it->str();
        for (const std::string& dir : {data_dir, drive_b}) {
            if (dir.empty()) continue;
            std::string path = find_nocase(dir, name);
            if (path.empty()) continue;
            return name + " in " + absolute(dir) +
                   " is not what the program expects (damaged or of another version)"
                   ": put back the game's own file, or " +
                   kDemoAdvice;
        }
        if (name.find('.') != std::string::npos)
            return name + " is not in " + absolute(data_dir) + ": give the game folder as --data DIR, or " +
                   kDemoAdvice;
    }
    return "";
}

}  // namespace host
