// SPDX-License-Identifier: GPL-2.0-or-later
#include "pc/machine.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "pc/audio.h"
#include "pc/bios.h"
#include "pc/cdrom.h"
#include "pc/console.h"
#include "pc/dos_kernel.h"
#include "pc/keyboard.h"
#include "pc/mouse.h"
#include "pc/rtc.h"
#include "pc/vga.h"
#include "platform/process.h"

namespace pc {

Machine* g_machine = nullptr;

namespace {
// Polls in a row that find nothing new before machine time skips ahead.
constexpr int kIdleRun = 8;
// Longest real-time sleep, so that the front end is pumped often enough.
constexpr Nanos kMaxSleep = 8 * kMilli;
constexpr Nanos kPumpEvery = 4 * kMilli;
// In real time, how far machine time may fall behind the host clock while
// it catches up on due events without sleeping: the host wakes about once
// in this time instead of at every timer tick.
constexpr Nanos kBatch = 4 * kMilli;
// The most machine time falls behind; beyond it (a host that stalled) the
// time is dropped. A front end may sleep a display frame or more and catch
// up on waking, and what a program does after a wait takes real time too.
constexpr Nanos kMaxLag = 40 * kMilli;

struct Flag {
    bool& f;
    explicit Flag(bool& b) : f(b) { f = true; }
    ~Flag() { f = false; }
};
}  // namespace

int64_t host_clock_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void Frontend::idle(Machine&, Nanos wait) {
    wait = std::min(wait, kMaxSleep);
    if (wait > 50 * kMicro) std::this_thread::sleep_for(std::chrono::nanoseconds(wait));
}

Machine::Machine(const MachineConfig& cfg) : cfg_(cfg) {
    frontend_ = &default_frontend_;
    real_start_ns_ = host_clock_ns();
    last_pump_real_ = real_start_ns_;
    mem_ = std::make_unique<Memory>();
    Machine* previous = g_machine;
    make_current();
    // The order matters: the BIOS devices fill the vector table first, DOS
    // takes its own vectors and lays out memory last.
    console_ = std::make_unique<Console>(*this);
    audio_ = std::make_unique<Audio>();
    vga_ = std::make_unique<Vga>(*this);
    mem_->attach_vga(vga_.get());
    bios_ = std::make_unique<SystemBios>(*this);
    rtc_ = std::make_unique<Rtc>(*this);
    keyboard_ = std::make_unique<Keyboard>(*this);
    mouse_ = std::make_unique<Mouse>(*this);
    dos_ = std::make_unique<Dos>(*this);
    cdrom_ = std::make_unique<Cdrom>(*this);  // MSCDEX loads after DOS
    if (previous) previous->make_current();
}

Machine::~Machine() {
    if (g_machine == this) {
        g_machine = nullptr;
        g_memory = nullptr;
    }
}

void Machine::make_current() {
    g_machine = this;
    g_memory = mem_.get();
}

// ---- time -------------------------------------------------------------------

// Real time: machine time runs as in a headless run, paced by the host
// clock. It never gets ahead of the host clock, and falls behind it by at
// most kMaxLag, so that every event still runs at its own machine time.
Nanos Machine::real_now() const { return host_clock_ns() - real_start_ns_; }

void Machine::pace() {
    int64_t real = host_clock_ns();
    Nanos host = real - real_start_ns_;
    bool drop = now_ < host - kMaxLag;
    if (drop) dropped_ += host - kMaxLag - now_;
    if (drop && !dropping_) ++stalls_;
    dropping_ = drop;
    now_ = std::clamp(now_, host - kMaxLag, host);
    if (real - last_pump_real_ >= kPumpEvery) {
        last_pump_real_ = real;
        frontend_->pump(*this);
    }
}

std::atomic<int> Machine::signal_stop_{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

void Machine::stop_on_signal(int signal) { signal_stop_.store(signal, std::memory_order_relaxed); }

void Machine::advance(Nanos cost) {
    if (stop_requested_ || signal_stop_.load(std::memory_order_relaxed)) take_stop();
    now_ += cost;
    if (cfg_.realtime) pace();
}

void Machine::take_stop() {
    if (int sig = signal_stop_.exchange(0)) {
        // clang-format off
        const char* name = sig == platform::kSignalInterrupt ? "SIGINT"
                         : sig == platform::kSignalTerminate ? "SIGTERM"
                         : sig == platform::kSignalHangUp ? "SIGHUP"
                         : sig == platform::kSignalBrokenPipe ? "SIGPIPE (the output pipe was closed)" : "a signal";
        // clang-format on
        stop_ = RunStopped{std::string("interrupted by ") + name + " at " + std::to_string(now_ / kMilli) + " ms",
                           128 + sig};
    }
    stop_requested_ = false;
    stop_thrown_ = true;
    throw stop_;
}

void Machine::service_slow() {
    advance(cfg_.service_cost);
    deliver_due();
    idle_run_ = 0;
}

void Machine::poll(Nanos hint) {
    pass(cfg_.service_cost);
    idle_step(hint);
}

void Machine::pass(Nanos cost) {
    if (quiet_for(cost)) {
        now_ += cost;
        return;
    }
    advance(cost);
    deliver_due();
}

void Machine::idle_step(Nanos hint) {
    ++polls_;
    if (activity_) {
        activity_ = false;
        idle_run_ = 0;
        return;
    }
    if (++idle_run_ < kIdleRun) return;
    idle_run_ = 0;
    Nanos next = next_event_time();
    Nanos t = std::min(next, hint);
    if (t <= now_) return;
    if (cfg_.realtime) {
        // Behind the host clock, the next event runs at once. Ahead of it,
        // the front end waits (host input may end the wait early). A timer
        // tick lets a few more fall due meanwhile, run one by one after;
        // a status port is waited for exactly.
        Nanos host = real_now();
        if (t > host) {
            // clang-format off
            Nanos wake = t == kNever ? host + kMaxSleep : hint < next ? t : t + kBatch;
            // clang-format on
            frontend_->idle(*this, wake - host);
            host = real_now();
        }
        if (t > host) {
            now_ = std::max(now_, host);
            return;
        }
    } else if (t == kNever) {
        return;
    }
    now_ = t;
    deliver_due();
}

void Machine::wait_until(Nanos t) {
    while (now_ < t) poll(t);
}

uint64_t Machine::schedule(Nanos t, std::function<void()> fn) {
    uint64_t id = next_id_++;
    quiet_until_ = std::min(quiet_until_, t);
    callbacks_[id] = std::move(fn);
    queue_.push({t, id});
    return id;
}

void Machine::cancel(uint64_t id) { callbacks_.erase(id); }

Nanos Machine::next_event_time() const {
    Nanos t = rtc_ ? rtc_->next_periodic() : kNever;
    if (!queue_.empty()) t = std::min(t, queue_.top().when);
    if (!pending_irqs_.empty() && if_flag_) t = std::min(t, now_);
    return t;
}

void Machine::stop(const std::string& why, int status) {
    stop_requested_ = true;
    stop_ = RunStopped{why, status};
    recheck_due();
}

void Machine::deliver_due() {
    if (delivering_ || !if_flag_) return;
    // The common case, on every run-time call: nothing is due yet.
    if (pending_irqs_.empty() && now_ < rtc_->next_periodic() && (queue_.empty() || now_ < queue_.top().when))
        return note_quiet_until();
    Flag guard(delivering_);
    for (;;) {
        if (!pending_irqs_.empty()) {
            uint8_t vec = pending_irqs_.front();
            pending_irqs_.erase(pending_irqs_.begin());
            dos::IntFrame f = program_frame();
            interrupt(vec, f);
            activity_ = true;
            continue;
        }
        Nanos t_rtc = rtc_->next_periodic();
        Nanos t_q = queue_.empty() ? kNever : queue_.top().when;
        if (std::min(t_rtc, t_q) > now_) break;
        activity_ = true;
        if (t_rtc <= t_q) {
            rtc_->fire_periodic();
            continue;
        }
        uint64_t id = queue_.top().id;
        queue_.pop();
        auto it = callbacks_.find(id);
        if (it == callbacks_.end()) continue;
        auto fn = std::move(it->second);
        callbacks_.erase(it);
        fn();
    }
    note_quiet_until();
}

void Machine::note_quiet_until() {
    if (cfg_.realtime || stop_requested_ || !pending_irqs_.empty()) {
        quiet_until_ = kLookNow;
        return;
    }
    quiet_until_ = std::min(rtc_->next_periodic(), queue_.empty() ? kNever : queue_.top().when);
}

// ---- interrupts -----------------------------------------------------------------

void Machine::set_interrupts_enabled(bool on) { if_flag_ = on; }

dos::IntFrame Machine::program_frame() const {
    dos::IntFrame f{};
    uint16_t ds = programs_.empty() ? 0x0040 : programs_.back()->ds;
    f.s.ds = f.s.es = f.s.ss = ds;
    f.s.cs = programs_.empty() ? 0xF000 : programs_.back()->psp;
    f.r.x.flags = dos::FLAG_INTERRUPT;
    return f;
}

dos::FarPtr Machine::vector(uint8_t n) const {
    const uint8_t* p = mem_->ram() + n * 4;
    return dos::FarPtr(uint16_t(p[2] | (p[3] << 8)), uint16_t(p[0] | (p[1] << 8)));
}

void Machine::set_vector(uint8_t n, dos::FarPtr addr) {
    mem_->write16(0, uint16_t(n * 4), addr.off);
    mem_->write16(0, uint16_t(n * 4 + 2), addr.seg);
}

dos::FarPtr Machine::register_isr(dos::IsrFn fn, uint16_t seg, uint16_t off) {
    dos::FarPtr p(seg, off);
    isrs_[p.value()] = fn;
    isr_cache_.fill({});
    return p;
}

dos::FarPtr Machine::bios_isr(dos::IsrFn fn) {
    for (auto& [addr, f] : isrs_)
        if (f == fn && (addr >> 16) == 0xF000) return dos::FarPtr::from_value(addr);
    dos::FarPtr p = register_isr(fn, 0xF000, next_bios_off_);
    next_bios_off_ += 16;
    return p;
}

void Machine::call_handler(dos::FarPtr addr, uint8_t vec, dos::IntFrame& f) {
    // Handlers are looked up on every interrupt: a small cache in front of the table.
    uint32_t key = addr.value();
    IsrCacheEntry& slot = isr_cache_[(key ^ (key >> 13)) % isr_cache_.size()];
    if (slot.fn && slot.addr == key) {
        bool saved_if = if_flag_;
        if_flag_ = false;
        slot.fn(f);
        if_flag_ = saved_if;
        return;
    }
    auto it = isrs_.find(key);
    if (it != isrs_.end()) slot = {key, it->second};
    if (it == isrs_.end()) {
        // A vector that points at no code: the call returns with nothing done.
        console_->machine_note("interrupt %02Xh: vector %04X:%04X holds no handler", vec, addr.seg, addr.off);
        return;
    }
    bool saved_if = if_flag_;
    if_flag_ = false;  // handlers start with interrupts off, as the CPU enters them
    it->second(f);
    if_flag_ = saved_if;
}

void Machine::interrupt(uint8_t vec, dos::IntFrame& f) { call_handler(vector(vec), vec, f); }

void Machine::program_interrupt(uint8_t vec, dos::IntFrame& f) {
    pass(cfg_.service_cost);
    uint64_t polls = polls_;
    interrupt(vec, f);
    if (polls_ == polls) idle_run_ = 0;
}

void Machine::raise_irq(uint8_t vec) {
    pending_irqs_.push_back(vec);
    recheck_due();
}

dos::REGS Machine::bios_call(uint8_t vec, const dos::REGS& in, const dos::SREGS* s) {
    dos::IntFrame f = program_frame();
    f.r = in;
    f.r.x.flags = dos::FLAG_INTERRUPT;
    if (s) f.s = *s;
    interrupt(vec, f);
    f.r.x.cflag = f.r.x.flags & dos::FLAG_CARRY;
    return f.r;
}

// ---- ports ------------------------------------------------------------------------

void Machine::map_ports(uint16_t first, uint16_t last, PortHandler* h) {
    for (uint32_t p = first; p <= last && p < 0x400; ++p) ports_[p] = h;
}

uint8_t Machine::port_in(uint16_t port) {
    pass(cfg_.service_cost);
    PortHandler* h = port < 0x400 ? ports_[port] : nullptr;
    if (!h) {
        idle_run_ = 0;
        return 0xFF;
    }
    uint8_t v = h->port_in(port);
    Nanos hint = h->poll_hint(port);
    if (hint >= 0) idle_step(hint);
    else idle_run_ = 0;
    return v;
}

// ---- programs -------------------------------------------------------------------

dos::FarPtr Machine::data_alloc(uint16_t size) {
    ProgramContext* p = program();
    if (!p) return {};
    uint32_t start = (p->data_used + 1u) & ~1u;
    if (start + size > p->data_size) {
        console_->machine_note("program %s: data segment full", p->name.c_str());
        exit_program(255);
    }
    p->data_used = uint16_t(start + size);
    mem_->fill_block(dos::FarPtr(p->ds, uint16_t(start)), 0, size);
    return dos::FarPtr(p->ds, uint16_t(start));
}

void Machine::exit_program(int status) {
    ProgramContext* p = program();
    if (p && !p->exiting) {
        p->exiting = true;
        while (!p->atexit_fns.empty()) {
            auto fn = p->atexit_fns.back();
            p->atexit_fns.pop_back();
            fn();
        }
    }
    throw ProgramExit{status & 0xFF};
}

ProgramResult Machine::run_program(const std::string& name, ProgramMain entry, const std::vector<std::string>& args) {
    auto ctx = std::make_unique<ProgramContext>();
    ctx->name = name;
    for (int i = 0; i < 256; ++i) ctx->vectors_at_start[i] = vector(uint8_t(i)).value();
    ProgramContext& p = *ctx;
    programs_.push_back(std::move(ctx));
    ProgramResult result;
    struct Pop {
        Machine& m;
        ~Pop() { m.programs_.pop_back(); }
    } pop{*this};

    std::vector<std::string> store;
    store.push_back(name);
    store.insert(store.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : store) argv.push_back(s.data());
    argv.push_back(nullptr);

    auto finish = [&](int status, bool completed) {
        result.status = status;
        for (int i = 0; i < 256; ++i) {
            dos::FarPtr now_vec = vector(uint8_t(i));
            if (now_vec.value() == p.vectors_at_start[i]) continue;
            result.vectors_changed.push_back(i);
            // Left pointing into the ended program: put the old one back, so
            // that nothing ever calls code that is gone.
            if (now_vec.seg == p.psp) {
                console_->machine_note("%s ended with INT %02Xh still hooked", name.c_str(), i);
                set_vector(uint8_t(i), dos::FarPtr::from_value(p.vectors_at_start[i]));
            }
        }
        dos_->program_end(p, result, completed);
    };
    try {
        dos_->program_start(p, args);  // may end the program at once (no memory)
        int r = entry(int(store.size()), argv.data());
        exit_program(r);
    } catch (const ProgramExit& e) {
        finish(e.status, true);
    } catch (...) {
        finish(255, false);  // stopped inside the program
        throw;
    }
    return result;
}

}  // namespace pc
