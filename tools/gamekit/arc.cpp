// SPDX-License-Identifier: GPL-2.0-or-later
#include "gamekit/arc.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "gamekit/command.h"
#include "host/atomic_file.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

// The largest value that get32 still reads back as non-negative, so arc_build and arc_parse agree
// on what an entry can hold.
constexpr uint64_t kMaxOffset = 0x7FFFFFFF;  // offsets and sizes are signed 32-bit

// Lowest byte first whatever the host's byte order: 10244 (0x2804) is stored as 04 28 00 00.
void put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
// The top byte is widened to unsigned before its shift, because a byte of 0x80 or more would
// otherwise run into the sign bit of an int. FF FF FF FF comes back as -1, which arc_parse
// refuses.
int32_t get32(const uint8_t* p) { return int32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }

std::string upper(std::string s) {
    // The cast keeps bytes from 0x80 up from reaching toupper as negative numbers, for which it is
    // undefined.
    for (char& c : s) c = char(std::toupper(uint8_t(c)));
    return s;
}

bool dos_char(uint8_t c) {
    // High bytes pass one by one, with no check that they form valid two-byte characters.
    if (c >= 0x80 || std::isalnum(c)) return true;
    // strchr also finds the string's terminating NUL, so zero has to be ruled out separately.
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

}  // namespace

bool dos_name_ok(const std::string& name, std::string* why) {
    // The split is at the first dot, so any later dot lands in ext. Without a dot, base is the
    // whole name and ext is empty.
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    auto fail = [&](const std::string& what) {
        *why = "'" + name + "' is not a DOS file name (" + what + ")";
        return false;
    };
    if (base.empty()) return fail("no name before the dot");
    if (base.size() > 8) return fail("more than 8 characters before the dot");
    if (dot != std::string::npos && ext.empty()) return fail("nothing after the dot");
    // Tested before the length so that the message fits: "A.TAR.GZ" leaves "TAR.GZ", which would
    // otherwise be reported as too long.
    if (ext.find('.') != std::string::npos) return fail("more than one dot");
    if (ext.size() > 3) return fail("more than 3 characters after the dot");
    for (char c : base + ext)
        if (!dos_char(uint8_t(c))) return fail(std::string("the character '") + c + "'");
    return true;
}

// Works in two passes: the first checks every member, the second writes. A refusal therefore
// leaves *out as it was. An empty member list gives a bare directory of 10244 bytes.
bool arc_build(const std::vector<ArcMember>& members, std::vector<uint8_t>* out, std::string* error) {
    if (members.size() > kArcMembers) {
        *error = "a 513th member: the directory holds " + std::to_string(kArcMembers);
        return false;
    }
    std::set<std::string> seen;
    uint64_t offset = kArcDataStart;
    for (const ArcMember& m : members) {
        if (m.name.size() > kArcNameBytes) {
            *error = "member name '" + m.name + "' has a 13th name character: a directory entry holds 12";
            return false;
        }
        if (!dos_name_ok(m.name, error)) return false;
        // Names are compared in upper case, as they are stored, so "a.txt" and "A.TXT" count as
        // the same member.
        if (!seen.insert(upper(m.name)).second) {
            *error = "member '" + m.name + "' is given twice: only the first could be opened";
            return false;
        }
        // The running end of the data is kept in 64 bits so that the sum can't wrap. Bounding it
        // also bounds every start and size, which makes the 32-bit casts in the second pass
        // lossless.
        offset += m.data.size();
        if (offset > kMaxOffset) {
            *error = "the archive would pass 2 GB: its offsets are signed 32-bit numbers";
            return false;
        }
    }
    // The zeros serve as the header, the padding after short names, and the empty names by which
    // arc_parse recognises unused entries.
    out->assign(kArcDataStart, 0);
    for (size_t i = 0; i < members.size(); ++i) {
        // Computed afresh for each member, since appending data below may move the buffer.
        uint8_t* e = out->data() + 4 + i * kArcEntryBytes;
        std::string name = upper(members[i].name);
        std::memcpy(e, name.data(), name.size());
        // The current size is this member's offset, so it must be stored before the data is
        // appended. With a first member of 100 bytes, the offsets are 10244 and 10344.
        put32(e + 12, uint32_t(out->size()));
        put32(e + 16, uint32_t(members[i].data.size()));
        out->insert(out->end(), members[i].data.begin(), members[i].data.end());
    }
    return true;
}

// The 4-byte header is not examined, and names are returned as stored, without a DOS check or
// removal of duplicates. After a bad entry, *members still holds the entries before it.
bool arc_parse(const uint8_t* data, size_t n, std::vector<ArcMember>* members, std::string* error) {
    if (n < kArcDataStart) {
        *error = "too short for an archive directory (" + std::to_string(n) + " bytes, the directory ends at " +
                 std::to_string(kArcDataStart) + ")";
        return false;
    }
    members->clear();
    for (size_t i = 0; i < kArcMembers; ++i) {
        const uint8_t* e = data + 4 + i * kArcEntryBytes;
        // A 12-character name fills its field with no NUL after it, so the length has to be
        // capped.
        std::string name(reinterpret_cast<const char*>(e), strnlen(reinterpret_cast<const char*>(e), kArcNameBytes));
        if (name.empty()) continue;
        int32_t adr = get32(e + 12), size = get32(e + 16);
        // The signs are tested first, so the casts keep the values, and the 64-bit sum can't
        // overflow. An empty member placed exactly at the end of the file is accepted.
        if (adr < 0 || size < 0 || uint64_t(adr) + uint64_t(size) > n) {
            *error = "entry " + std::to_string(i) + " ('" + name + "'): its data lies outside the file";
            return false;
        }
        members->push_back({name, std::vector<uint8_t>(data + adr, data + adr + size)});
    }
    return true;
}

bool read_host_file(const std::string& path, std::vector<uint8_t>* data, std::string* error) {
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return false;
    }
    data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return false;
    }
    return true;
}

bool write_host_file(const std::string& path, const std::vector<uint8_t>& data, std::string* error) {
    static const uint8_t none = 0;  // the writer wants a pointer even for no bytes
    return host::write_file_atomic(path, data.empty() ? &none : data.data(), data.size(), error);
}

namespace {

int fail(const std::string& message) {
    say("arc", message);
    return 1;
}

int pack(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("arc", "pack needs OUT.ARC and at least one FILE");
    if (int status = refuse_clashes("arc", {args.begin() + 1, args.end()}, {args[0]})) return status;
    std::vector<ArcMember> members;
    std::string error;
    for (size_t i = 1; i < args.size(); ++i) {
        ArcMember m{platform::utf8(platform::utf8_path(args[i]).filename()), {}};
        if (!read_host_file(args[i], &m.data, &error)) return fail(error);
        members.push_back(std::move(m));
    }
    std::vector<uint8_t> out;
    if (!arc_build(members, &out, &error) || !write_host_file(args[0], out, &error)) return fail(error);
    return 0;
}

bool load(const std::string& path, std::vector<ArcMember>* members, std::string* error) {
    std::vector<uint8_t> data;
    if (!read_host_file(path, &data, error)) return false;
    if (!arc_parse(data.data(), data.size(), members, error)) {
        *error = path + ": " + *error;
        return false;
    }
    return true;
}

int list(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error("arc", "list needs ARC");
    std::vector<ArcMember> members;
    std::string error;
    if (!load(args[0], &members, &error)) return fail(error);
    for (const ArcMember& m : members) std::printf("%-12s %10zu\n", shown(m.name).c_str(), m.data.size());
    return 0;
}

// Members go to host files under their own names, which must be DOS names:
// a directory entry can never name a place outside DIR.
int extract(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("arc", "extract needs ARC and DIR");
    std::vector<ArcMember> members;
    std::string error;
    if (!load(args[0], &members, &error)) return fail(error);
    std::vector<const ArcMember*> chosen;
    std::set<std::string> taken;
    auto take = [&](const ArcMember& m) {
        if (taken.insert(upper(m.name)).second) chosen.push_back(&m);  // the first of equal names
    };
    if (args.size() == 2) {
        for (const ArcMember& m : members) take(m);
    } else {
        for (size_t i = 2; i < args.size(); ++i) {
            auto it = std::find_if(members.begin(), members.end(),
                                   [&](const ArcMember& m) { return upper(m.name) == upper(args[i]); });
            if (it == members.end()) return fail(args[0] + " has no member '" + args[i] + "'");
            take(*it);
        }
    }
    for (const ArcMember* m : chosen)
        if (!dos_name_ok(m->name, &error)) return fail(args[0] + ": member " + error);
    std::vector<std::string> outputs;
    for (const ArcMember* m : chosen) outputs.push_back(args[1] + "/" + m->name);
    if (int status = refuse_clashes("arc", {args[0]}, outputs)) return status;
    for (const ArcMember* m : chosen)
        if (!write_inside(args[1], args[1] + "/" + m->name, m->data.data(), m->data.size(), &error)) return fail(error);
    return 0;
}

}  // namespace

int arc_command(const std::vector<std::string>& args) {
    if (args.empty()) return usage_error("arc", "an action is needed");
    // The action is dropped, so each handler finds its own first operand at args[0].
    std::vector<std::string> rest(args.begin() + 1, args.end());
    if (args[0] == "pack") return pack(rest);
    if (args[0] == "list") return list(rest);
    if (args[0] == "extract") return extract(rest);
    return usage_error("arc", "unknown action '" + args[0] + "'");
}

}  // namespace gamekit
