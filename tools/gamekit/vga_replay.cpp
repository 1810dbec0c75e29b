// SPDX-License-Identifier: GPL-2.0-or-later
// vor2-kit vga-replay: runs a VGA trace as a program inside the machine,
// prints the bytes it reads, and can dump the planes and the DAC at the end.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "gamekit/command.h"
#include "gamekit/vga_trace.h"
#include "host/atomic_file.h"
#include "host/host.h"
#include "pc/vga.h"
#include "platform/host_files.h"

namespace gamekit {

namespace {

const char* kName = "vga-replay";
const std::vector<VgaOp>* g_ops = nullptr;

int replay_program(int, char**) {
    run_vga_trace(*g_ops, [](uint8_t v) { std::printf("%02x\n", v); });
    return 0;
}

bool read_text(const std::string& path, std::string* out, std::string* why) {
    std::ifstream in(platform::utf8_path(path), std::ios::binary);
    if (!in) {
        *why = std::strerror(errno);
        return false;
    }
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    return true;
}

// The four planes one after another (plane 0 first), or the DAC as 256 x RGB.
std::vector<uint8_t> planes_of(pc::Vga& v) {
    std::vector<uint8_t> out(4 * 0x10000);
    for (int k = 0; k < 4; ++k)
        for (uint32_t off = 0; off < 0x10000; ++off) out[k * 0x10000 + off] = v.plane_byte(k, uint16_t(off));
    return out;
}
std::vector<uint8_t> dac_of(pc::Vga& v) {
    std::vector<uint8_t> out(768);
    for (int i = 0; i < 768; ++i) out[i] = v.dac(i / 3, i % 3);
    return out;
}

}  // namespace

int vga_replay_command(const std::vector<std::string>& args) {
    if (args.empty() || args[0].rfind("--", 0) == 0) return usage_error(kName, "no TRACE given");
    const std::string& trace = args[0];
    std::string planes_file, dac_file;
    // A trace needs no game folder: drive C: is the current folder unless --data says otherwise.
    std::vector<std::string> host_args{kName, "--data", "."};
    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        // clang-format off
        std::string* target = a == "--planes" ? &planes_file : a == "--dac" ? &dac_file : nullptr;
        // clang-format on
        if (!target) {
            host_args.push_back(a);
            continue;
        }
        if (i + 1 >= args.size()) return usage_error(kName, a + " needs a FILE");
        *target = args[++i];
    }

    if (int status = refuse_clashes(kName, {trace}, {planes_file, dac_file})) return status;
    std::string text, why;
    if (!read_text(trace, &text, &why)) {
        say(kName, trace + ": cannot read: " + why);
        return 1;
    }
    std::vector<VgaOp> ops;
    VgaTraceError err;
    if (!parse_vga_trace(text, &ops, &err)) {
        say(kName, trace + ":" + std::to_string(err.line) + ": " + err.what);
        return 2;
    }

    std::string write_error;
    auto dump = [&](pc::Machine& m) {
        auto save = [&](const std::string& file, const std::vector<uint8_t>& bytes) {
            std::string e;
            if (!file.empty() && write_error.empty() && !host::write_file_atomic(file, bytes.data(), bytes.size(), &e))
                write_error = file + ": " + e;
        };
        if (!planes_file.empty()) save(planes_file, planes_of(m.vga()));
        if (!dac_file.empty()) save(dac_file, dac_of(m.vga()));
    };
    std::vector<char*> argv;
    for (std::string& a : host_args) argv.push_back(a.data());
    argv.push_back(nullptr);
    g_ops = &ops;
    int status = host::run(int(host_args.size()), argv.data(), kName, replay_program, dump);
    g_ops = nullptr;
    std::fflush(stdout);
    if (!write_error.empty()) {
        say(kName, write_error);
        return 1;
    }
    return status;
}

}  // namespace gamekit
