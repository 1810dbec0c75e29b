// SPDX-License-Identifier: GPL-2.0-or-later
// DOS: the INT 21h services (files on host folders, the memory arena,
// vectors, Ctrl-Break state, console, date and time), and the start and
// end of programs as DOS sees them (PSP, memory block, handles, DTA).
//
// Memory layout: vectors at 0000h, BIOS data at 0040h, DOS from 0050h
// (its own PSP at 0060h, a data area for calls made while no program runs,
// the master environment at 0700h), the arena from 07FFh; the first
// program's PSP lands at 0800h.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pc/dos_environment.h"
#include "pc/dos_files.h"
#include "pc/dos_memory.h"
#include "pc/machine.h"

namespace pc {

class Dos {
public:
    static constexpr uint16_t kDosPsp = 0x0060;   // DOS's own PSP: calls made outside programs
    static constexpr uint16_t kDosData = 0x0070;  // DOS's data area for such calls
    static constexpr uint16_t kDosDataSize = 0x4000;
    static constexpr uint16_t kDosCode = 0x0470;  // where the INT 21h handler is found
    static constexpr uint16_t kDosEnv = 0x0700;   // the master environment, below the arena
    static constexpr uint16_t kDosEnvParas = 0x20;
    static constexpr uint16_t kFirstMcb = 0x07FF;
    static constexpr uint16_t kProgramParas = 0x10 + 0x400;  // PSP and a 16 KB data segment

    explicit Dos(Machine& m);
    ~Dos();

    // A program starts: its memory block (PSP and data segment), handles, DTA.
    void program_start(ProgramContext& p, const std::vector<std::string>& args);
    // It ended: count what it left (blocks, open files), then release it as DOS does.
    // `completed` false: the run was stopped inside it, and the files it was
    // creating are dropped, not put in place.
    void program_end(ProgramContext& p, ProgramResult& r, bool completed = true);

    // INT 21h.
    void int21(dos::IntFrame& f);

    // What the C run-time keeps for a program (its streams); ended with it.
    struct RuntimeState {
        virtual ~RuntimeState() = default;
        virtual void program_ending() {}  // before DOS closes the program's handles
    };
    RuntimeState* runtime_state() { return current().runtime.get(); }
    void set_runtime_state(std::unique_ptr<RuntimeState> s) { current().runtime = std::move(s); }
    // Far-addressable bytes for the run-time's buffers: from the running
    // program's data segment, or DOS's data area when none runs (null when full).
    dos::FarPtr data_alloc(uint16_t size);
    // 256 bytes of far scratch space of the running program, kept across calls.
    dos::FarPtr scratch();

    uint16_t current_psp() { return current().psp; }
    // The environment of the program at `psp` (the master environment for
    // DOS's PSP): what its block at PSP 2Ch holds, empty when it has none.
    Environment environment_of(uint16_t psp);
    // Its block's segment and size in bytes (0 when it has none).
    uint16_t environment_seg(uint16_t psp);
    size_t environment_bytes(uint16_t env_seg);
    DosArena& arena() { return arena_; }
    DosFiles& files() { return files_; }
    bool ctrl_break() const { return ctrl_break_; }

private:
    struct Process {
        ProgramContext* ctx = nullptr;  // null: DOS itself
        uint16_t psp = 0;
        dos::FarPtr scratch;
        std::unique_ptr<RuntimeState> runtime;
    };
    Process& current() { return *procs_.back(); }
    dos::FarPtr& dta() { return current().ctx ? current().ctx->dta : dos_dta_; }
    void build_psp(uint16_t psp, uint16_t parent, const std::vector<std::string>& args);
    // The environment for a program starting at `psp`: a copy of its
    // parent's in a block it owns (0 when memory is short: it starts without
    // one). A program the host starts gets the master environment itself,
    // so that what a batch file run there sets stays set for the next.
    uint16_t copy_environment(uint16_t psp, uint16_t parent, const std::string& program);
    // Path argument at DS:DX: false when it has no end within DOS's limit.
    bool path_arg(const dos::IntFrame& f, std::string& out) const;

    // Keyboard through INT 16h, so that hooks see it.
    bool key_waiting();
    uint8_t read_key(bool wait);  // extended keys come as 0, then the scan code
    uint16_t console_line(uint8_t* dst, uint16_t n);
    void console_out(const uint8_t* bytes, size_t n) const;
    void poll_idle();

    void file_call(dos::IntFrame& f);
    void memory_call(dos::IntFrame& f);
    void console_call(dos::IntFrame& f);
    void clock_call(dos::IntFrame& f);

    Machine& m_;
    DosArena arena_;
    DosFiles files_;
    std::vector<std::unique_ptr<Process>> procs_;  // [0] is DOS itself
    uint16_t dos_data_used_ = 0;
    dos::FarPtr dos_dta_;
    bool ctrl_break_ = false;
    int pending_scan_ = -1;  // second byte of an extended key
    std::string line_;       // console input line not yet read
};

}  // namespace pc
