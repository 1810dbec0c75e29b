// SPDX-License-Identifier: GPL-2.0-or-later
// The emulated PC. It has no CPU: the system code is native and reaches the
// machine through the run-time layer (pc/dos.h). Every run-time call is a
// safe point: machine time moves on, and every interrupt or input event that
// is due by then is delivered, in order, before the call does its work.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "pc/dos_types.h"
#include "pc/memory.h"

namespace pc {

using Nanos = int64_t;
constexpr Nanos kMicro = 1000;
constexpr Nanos kMilli = 1000 * 1000;
constexpr Nanos kSecond = 1000 * kMilli;
constexpr Nanos kNever = INT64_MAX;

// The host's monotonic clock (std::chrono::steady_clock), in nanoseconds.
int64_t host_clock_ns();

struct MachineConfig {
    std::string data_dir = ".";   // drive C:, the current directory
    std::string drive_b;          // empty: no disk in B:
    bool realtime = false;        // false: virtual clock (headless)
    bool mouse = true;            // false: no mouse driver
    unsigned mem_kb = 560;        // conventional memory free for the program
    Nanos service_cost = kMicro;  // virtual time that one run-time call takes
    int64_t epoch = 788918400;    // wall-clock seconds at machine time 0 (virtual clock): 1995-01-01
    std::string cd_cue;           // CUE sheet of the disc in the CD-ROM drive; empty: no drive
};

class Vga;
class SystemBios;
class Rtc;
class Keyboard;
class Mouse;
class Dos;
class Console;
class Audio;
class Cdrom;
class Machine;

// The machine that the run-time layer talks to (see Machine::make_current).
extern Machine* g_machine;

// What the host front end does for the machine: pass host input in, show the
// display, and let real time go by while the machine has nothing to do.
class Frontend {
public:
    virtual ~Frontend() = default;
    // Called every few milliseconds of real time in a real-time run.
    virtual void pump(Machine&) {}
    // Real-time run with nothing to do: wait about `wait` of real time, or
    // longer while the host has nothing to show or play (machine time then
    // catches up on waking, each event at its own time).
    virtual void idle(Machine&, Nanos wait);
    // Bytes a program wrote to its standard output (handle 1) or error (2).
    virtual void console_output(int handle, const uint8_t* bytes, size_t n) {}
};

// A program that runs inside the machine: its entry function gets its DOS
// arguments (argv[0] is the program's name) and returns its exit status.
using ProgramMain = int (*)(int argc, char** argv);

// What the machine notices when a program has ended.
struct ProgramResult {
    int status = 0;
    std::vector<int> vectors_changed;  // vector numbers that differ from their value at the start
    int memory_blocks_left = 0;        // DOS blocks the program still held
    int open_files = 0;                // file handles it left open
};

// Thrown by exit() to leave the program; caught where the program started.
struct ProgramExit {
    int status;
};
// Thrown at a safe point to stop the whole run (time limit, window closed).
struct RunStopped {
    std::string why;
    int status;
};

// Ports 0-3FFh are dispatched to the device that owns them.
struct PortHandler {
    virtual ~PortHandler() = default;
    virtual uint8_t port_in(uint16_t port) = 0;
    virtual void port_out(uint16_t port, uint8_t value) = 0;
    // A word to `port` and `port + 1` that this handler both owns: the low
    // byte first, as two byte writes would do it.
    virtual void port_out_word(uint16_t port, uint16_t value) {
        port_out(port, uint8_t(value));
        port_out(uint16_t(port + 1), uint8_t(value >> 8));
    }
    // For a port that programs wait on (a status port): when the value just
    // read next changes by itself (kNever if unknown). A negative answer
    // means the port is not waited on and a read of it is not a poll.
    virtual Nanos poll_hint(uint16_t port) const { return -1; }
};

// One running program: its memory, handles and exit handlers.
struct ProgramContext {
    std::string name;
    uint16_t psp = 0;        // program segment prefix; its handlers live in this segment
    uint16_t ds = 0;         // data segment: far-addressable program data
    uint16_t data_used = 0;  // bytes of the data segment handed out
    uint16_t data_size = 0;
    uint16_t next_isr_off = 0x100;
    std::vector<void (*)()> atexit_fns;
    bool exiting = false;
    uint32_t vectors_at_start[256] = {};
    uint8_t ctrl_break_at_start = 0;
    dos::FarPtr dta;
    uint32_t rand_seed = 1;
};

class Machine {
public:
    explicit Machine(const MachineConfig& cfg);
    ~Machine();
    Machine(const Machine&) = delete;
    Machine& operator=(const Machine&) = delete;

    // The machine that the run-time layer talks to.
    static Machine& current() { return *g_machine; }
    void make_current();

    const MachineConfig& config() const { return cfg_; }
    void set_frontend(Frontend* fe) { frontend_ = fe; }
    Frontend* frontend() { return frontend_; }

    // ---- time -------------------------------------------------------------
    Nanos now() const { return now_; }
    bool realtime() const { return cfg_.realtime; }
    // A run-time call that does something: time moves on, due events run.
    void service() {
        if (quiet_for(cfg_.service_cost)) {
            now_ += cfg_.service_cost;
            idle_run_ = 0;
            return;
        }
        service_slow();
    }
    // A run-time call that only looks (a poll of a port, the keyboard, the
    // mouse, the clock). A run of polls that find nothing new lets machine
    // time skip ahead to the next event, or to `hint` if the caller knows
    // when its answer changes next; in real time the machine sleeps instead.
    void poll(Nanos hint = kNever);
    // The second half of poll(): count a poll that found nothing new and
    // skip ahead after a run of them. For services that have already moved
    // time on and delivered events (see service()).
    void idle_step(Nanos hint = kNever);
    // Something changed that a poll would notice (an interrupt ran, input came).
    void note_activity() { activity_ = true; }
    // Let machine time pass until `t`, delivering what falls due meanwhile.
    void wait_until(Nanos t);
    // Schedule a host callback at machine time `t` (runs at a safe point).
    uint64_t schedule(Nanos t, std::function<void()> fn);
    void cancel(uint64_t id);
    // Time of the next thing that will happen by itself.
    Nanos next_event_time() const;
    // Stop the run at the next safe point.
    void stop(const std::string& why, int status);
    // A host signal (SIGINT, SIGTERM) stops every machine's run at its next
    // safe point, with status 128 + the signal. Safe in a signal handler.
    static void stop_on_signal(int signal);
    // The stop that is ending the run, once it has been thrown (nullptr before).
    const RunStopped* stopping() const { return stop_thrown_ ? &stop_ : nullptr; }
    // A stop is asked for and the run ends at the next safe point.
    bool stop_pending() const { return stop_requested_ || signal_stop_.load(std::memory_order_relaxed); }
    // Real time that went by while the front end held the run (paused):
    // the machine's clock does not count it.
    void discount_real_time(Nanos held) { real_start_ns_ += held; }
    // Real time skipped because the host stalled (machine time fell more than
    // the allowed lag behind and jumped ahead): events due in it ran late.
    Nanos dropped_time() const { return dropped_; }
    int host_stalls() const { return stalls_; }  // how many times time was dropped
    // In a real-time run, how far machine time is behind the host clock
    // (it catches up on the events that fell due while the host slept).
    Nanos behind() const { return real_now() - now_; }

    // ---- interrupts ---------------------------------------------------------
    // Interrupt flag of the program: while clear, nothing is delivered.
    void set_interrupts_enabled(bool on);
    bool interrupts_enabled() const { return if_flag_; }
    // Software interrupt through the vector table.
    void interrupt(uint8_t vec, dos::IntFrame& f);
    // A software interrupt that the program issues (int86): a safe point,
    // then the handler. It counts as a poll if the handler polled, as work
    // otherwise.
    void program_interrupt(uint8_t vec, dos::IntFrame& f);
    // Run the handler at a far address (a vector's value).
    void call_handler(dos::FarPtr addr, uint8_t vec, dos::IntFrame& f);
    // Give a native handler a far address; BIOS handlers live in F000h.
    dos::FarPtr register_isr(dos::IsrFn fn, uint16_t seg, uint16_t off);
    dos::FarPtr bios_isr(dos::IsrFn fn);
    dos::FarPtr vector(uint8_t n) const;
    void set_vector(uint8_t n, dos::FarPtr addr);
    // A device raises a hardware interrupt: delivered at once if the program
    // lets interrupts in, else at the next safe point that does.
    void raise_irq(uint8_t vec);
    // A device's next event has moved: the next run-time call looks again.
    void recheck_due() { quiet_until_ = kLookNow; }
    // Frame with the program's segment registers, for calls the machine makes.
    dos::IntFrame program_frame() const;

    // ---- ports --------------------------------------------------------------
    void map_ports(uint16_t first, uint16_t last, PortHandler* h);
    uint8_t port_in(uint16_t port);
    void port_out(uint16_t port, uint8_t v) {
        if (PortHandler* h = port < 0x400 ? ports_[port] : nullptr) h->port_out(port, v);
    }
    // outpw: the low byte to `port`, the high byte to `port + 1`.
    void port_out_word(uint16_t port, uint16_t v) {
        PortHandler* h = port < 0x3FF ? ports_[port] : nullptr;
        if (h && h == ports_[port + 1]) return h->port_out_word(port, v);
        port_out(port, uint8_t(v));
        port_out(uint16_t(port + 1), uint8_t(v >> 8));
    }

    // ---- programs -----------------------------------------------------------
    // Runs a program to its end and reports what it left behind.
    ProgramResult run_program(const std::string& name, ProgramMain entry, const std::vector<std::string>& args);
    ProgramContext* program() { return programs_.empty() ? nullptr : programs_.back().get(); }
    bool in_program() const { return !programs_.empty(); }
    // exit(): runs the program's exit handlers in reverse order, then leaves it.
    [[noreturn]] void exit_program(int status);
    // Far-addressable bytes in the running program's data segment.
    dos::FarPtr data_alloc(uint16_t size);

    // ---- devices ------------------------------------------------------------
    Memory& mem() { return *mem_; }
    Vga& vga() { return *vga_; }
    SystemBios& bios() { return *bios_; }
    Rtc& rtc() { return *rtc_; }
    Keyboard& keyboard() { return *keyboard_; }
    Mouse& mouse() { return *mouse_; }
    Dos& dos() { return *dos_; }
    Console& console() { return *console_; }
    Audio& audio() { return *audio_; }
    Cdrom& cdrom() { return *cdrom_; }

    // Calls into the machine's own BIOS services from the host side (tests,
    // trace player): a software interrupt with a fresh frame.
    dos::REGS bios_call(uint8_t vec, const dos::REGS& in, const dos::SREGS* s = nullptr);

private:
    struct Scheduled {
        Nanos when;
        uint64_t id;
        bool operator>(const Scheduled& o) const { return when != o.when ? when > o.when : id > o.id; }
    };
    void advance(Nanos cost);
    void service_slow();
    // Machine time moves on by `cost`, and what falls due by then runs.
    void pass(Nanos cost);
    // True when a call that costs `cost` finds nothing due and no stop asked
    // for: it only moves machine time on.
    bool quiet_for(Nanos cost) const {
        return now_ + cost < quiet_until_ && !signal_stop_.load(std::memory_order_relaxed);
    }
    // After a look at the queue, the interrupts and the RTC: the time before
    // which nothing can fall due.
    void note_quiet_until();
    static constexpr Nanos kLookNow = INT64_MIN;
    [[noreturn]] void take_stop();
    void deliver_due();
    void pace();
    Nanos real_now() const;  // host time since the machine started

    MachineConfig cfg_;
    Frontend* frontend_ = nullptr;
    Frontend default_frontend_;

    Nanos now_ = 0;
    // Machine time before which nothing is due: a lower bound of the next
    // event, lowered whenever something is scheduled or a stop is asked for;
    // kLookNow in real time and whenever it must be found again.
    Nanos quiet_until_ = kLookNow;
    int64_t real_start_ns_ = 0;
    int64_t last_pump_real_ = 0;
    Nanos dropped_ = 0;
    int stalls_ = 0;
    bool dropping_ = false;  // the last pace() dropped time: one stall goes on
    bool activity_ = false;
    int idle_run_ = 0;
    uint64_t polls_ = 0;  // idle_step() calls, to tell polling services from working ones
    bool if_flag_ = true;
    bool delivering_ = false;
    std::vector<uint8_t> pending_irqs_;
    std::priority_queue<Scheduled, std::vector<Scheduled>, std::greater<Scheduled>> queue_;
    std::map<uint64_t, std::function<void()>> callbacks_;
    uint64_t next_id_ = 1;
    bool stop_requested_ = false;
    bool stop_thrown_ = false;
    RunStopped stop_{};
    static std::atomic<int> signal_stop_;  // the signal that asked for a stop, or 0

    std::map<uint32_t, dos::IsrFn> isrs_;
    struct IsrCacheEntry {
        uint32_t addr = 0;
        dos::IsrFn fn = nullptr;
    };
    std::array<IsrCacheEntry, 64> isr_cache_{};
    uint16_t next_bios_off_ = 0x1000;
    PortHandler* ports_[0x400] = {};

    std::vector<std::unique_ptr<ProgramContext>> programs_;

    std::unique_ptr<Memory> mem_;
    std::unique_ptr<Vga> vga_;
    std::unique_ptr<SystemBios> bios_;
    std::unique_ptr<Rtc> rtc_;
    std::unique_ptr<Keyboard> keyboard_;
    std::unique_ptr<Mouse> mouse_;
    std::unique_ptr<Dos> dos_;
    std::unique_ptr<Console> console_;
    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Cdrom> cdrom_;
};

}  // namespace pc
