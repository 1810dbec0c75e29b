// SPDX-License-Identifier: GPL-2.0-or-later
// A fresh machine per test with its own temporary data folder (drive C:),
// and helpers to run test code inside a program and to call INT 21h.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "pc/console.h"
#include "pc/dos.h"
#include "pc/dos_kernel.h"
#include "pc/machine.h"
#include "support/temp_folder.h"

namespace testsupport {

namespace fs = std::filesystem;

inline std::function<void()>& body() {
    static std::function<void()> b;
    return b;
}

// Keys for a stand-in keyboard BIOS (INT 16h functions 00h and 01h).
inline std::deque<uint16_t>& keys() {
    static std::deque<uint16_t> k;
    return k;
}
inline void fake_int16(dos::IntFrame& f) {
    if (f.r.h.ah == 0x01) {
        f.set_zero(keys().empty());
        if (!keys().empty()) f.r.x.ax = keys().front();
    } else if (f.r.h.ah == 0x00 && !keys().empty()) {
        f.r.x.ax = keys().front();
        keys().pop_front();
    }
}

class DosTest : public ::testing::Test {
protected:
    testsupport::TempFolder folder{"dostest"};
    fs::path tmp = folder.path;    // holds the data folder and things outside it
    fs::path data = tmp / "data";  // drive C:
    pc::MachineConfig cfg;
    std::unique_ptr<pc::Machine> m;

    void SetUp() override {
        fs::create_directory(data);
        cfg.data_dir = data.generic_string();
        boot();
    }
    void TearDown() override { m.reset(); }
    // (Re)starts the machine with `cfg`.
    void boot() {
        m.reset();
        m = std::make_unique<pc::Machine>(cfg);
        m->make_current();
        m->console().set_echo_notes(false);
        keys().clear();
    }
    void keyboard() { m->set_vector(0x16, m->bios_isr(fake_int16)); }

    // Runs `fn` as the body of a program named T.
    pc::ProgramResult run(std::function<void()> fn, const std::vector<std::string>& args = {}) {
        body() = std::move(fn);
        return m->run_program(
            "T",
            [](int, char**) -> int {
                body()();
                return 0;
            },
            args);
    }

    void put(const fs::path& rel, const std::string& bytes) {
        fs::create_directories((data / rel).parent_path());
        std::ofstream(data / rel, std::ios::binary) << bytes;
    }
    static std::string slurp(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string get(const fs::path& rel) { return slurp(data / rel); }
    bool host_has(const std::string& rel) { return fs::exists(fs::symlink_status(data / rel)); }
    bool has_note(const std::string& part) {
        for (const std::string& n : m->console().notes())
            if (n.find(part) != std::string::npos) return true;
        return false;
    }
};

inline uint16_t psp() { return pc::Machine::current().program()->psp; }

// A zero-terminated string in the running program's data segment.
inline dos::FarPtr far_str(const std::string& s) {
    dos::FarPtr p = dos::data_alloc(uint16_t(s.size() + 1));
    dos::far_write(p, s.c_str(), s.size() + 1);
    return p;
}

// INT 21h with the program's segment registers unless given.
inline dos::REGS int21(dos::REGS r, dos::SREGS* s = nullptr) {
    dos::SREGS own;
    dos::segread(&own);
    dos::int86x(0x21, &r, &r, s ? s : &own);
    return r;
}

// INT 21h with DS:DX at the path.
inline dos::REGS path_call(uint8_t ah, uint8_t al, const std::string& path, uint16_t cx = 0) {
    dos::REGS r{};
    r.h.ah = ah;
    r.h.al = al;
    r.x.cx = cx;
    dos::SREGS s;
    dos::segread(&s);
    dos::FarPtr p = far_str(path);
    s.ds = p.seg;
    r.x.dx = p.off;
    return int21(r, &s);
}

// 0 or the DOS error code of an open for reading.
inline unsigned open_error(const std::string& path) {
    int h = -1;
    unsigned e = dos::_dos_open(path.c_str(), dos::O_RDONLY, &h);
    if (!e) dos::_dos_close(h);
    return e;
}

inline std::string read_all(const std::string& path) {
    int h = -1;
    if (dos::_dos_open(path.c_str(), dos::O_RDONLY, &h)) return "<error>";
    dos::FarPtr buf = dos::farmalloc(4096);
    std::string out;
    for (unsigned got = 1; got;) {
        dos::_dos_read(h, buf, 4096, &got);
        std::string chunk(got, '\0');
        dos::far_read(chunk.data(), buf, got);
        out += chunk;
    }
    dos::farfree(buf);
    dos::_dos_close(h);
    return out;
}

inline unsigned create_file(const std::string& path, const std::string& bytes) {
    int h = -1;
    if (unsigned e = dos::_dos_creat(path.c_str(), dos::_A_NORMAL, &h)) return e;
    dos::FarPtr buf = dos::farmalloc(uint32_t(bytes.size() + 1));
    dos::far_write(buf, bytes.data(), bytes.size());
    unsigned done = 0;
    dos::_dos_write(h, buf, unsigned(bytes.size()), &done);
    dos::farfree(buf);
    return dos::_dos_close(h);
}

}  // namespace testsupport
