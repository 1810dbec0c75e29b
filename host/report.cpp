// SPDX-License-Identifier: GPL-2.0-or-later
#include "host/report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <nlohmann/json.hpp>

#include "host/atomic_file.h"
#include "pc/console.h"
#include "pc/dos_files.h"
#include "pc/dos_kernel.h"
#include "pc/keyboard.h"
#include "pc/vga.h"
#include "platform/process.h"

namespace host {

int64_t process_started_ns() { return pc::host_clock_ns() - std::max<int64_t>(platform::process_age_ns(), 0); }

int run_noting_end(pc::Machine& m, const std::string& name, pc::ProgramMain entry, const std::vector<std::string>& args,
                   ReportInput& outcome) {
    try {
        outcome.result = m.run_program(name, entry, args);
        // A program that ended well on a file the host did not take has not done its work.
        if (outcome.result->status == 0 && (m.dos().files().host_faults() > 0 || m.dos().files().write_failure()))
            return kHostFaultStatus;
        return outcome.result->status;
    } catch (const pc::RunStopped& s) {
        outcome.stopped = s;
        return s.status;
    } catch (const std::bad_alloc&) {
        // The host's memory, not the program, is to blame: its limit may be raised.
        outcome.stopped = pc::RunStopped{"out of memory: the host gave the run no more (a limit such as ulimit -v?)",
                                         kHostFaultStatus};
        return kHostFaultStatus;
    } catch (const std::exception& e) {
        outcome.stopped = pc::RunStopped{std::string("internal error: ") + e.what(), kInternalStatus};
        return kInternalStatus;
    }
}

std::string make_report(pc::Machine& m, const ReportInput& in) {
    // Keys in the order they are set; a null where the run has no value.
    nlohmann::ordered_json j;
    const pc::ProgramResult* r = in.result ? &*in.result : nullptr;
    j["status"] = r ? nlohmann::json(r->status) : nlohmann::json();
    // How the run ended (the program's own exit, or why it was stopped) and
    // the exit status of the process.
    j["ended"] = in.stopped ? in.stopped->why : "program exit";
    j["exit_status"] = in.exit_status;
    j["machine_ms"] = m.now() / pc::kMilli;
    if (m.realtime()) {
        // Host stalls longer than machine time may lag: the time they took
        // was skipped, and sound output may have started again after each.
        j["host_stalls"] = m.host_stalls();
        j["dropped_ms"] = m.dropped_time() / pc::kMilli;
    }
    j["video_mode"] = m.vga().video_mode();
    j["display_start"] = m.vga().display_start();
    j["vectors_changed"] = r ? nlohmann::json(r->vectors_changed) : nlohmann::json();
    j["keyboard_buffer"] = m.keyboard().buffered_keys();
    j["memory_blocks_left"] = r ? nlohmann::json(r->memory_blocks_left) : nlohmann::json();
    j["open_files"] = r ? nlohmann::json(r->open_files) : nlohmann::json();
    // A console that ran long: its first and last bytes, and how many between
    // were left out.
    const pc::Console& con = m.console();
    j["console_left_out"] = con.left_out();
    j["console"] = pc::Console::cp932_to_utf8(con.left_out() ? con.head() : con.raw());
    if (con.left_out()) j["console_tail"] = pc::Console::cp932_to_utf8(con.tail());
    if (in.stopped) j["stopped"] = in.stopped->why;
    if (const auto& refused = m.dos().files().write_failure())
        j["write_failed"] = refused->name + " in " + refused->host_dir + ": " + std::strerror(refused->error);
    if (in.first_frame_ms) j["first_frame_ms"] = std::round(*in.first_frame_ms * 10) / 10;  // to 0.1 ms
    if (in.sound_restarts) j["sound_restarts"] = *in.sound_restarts;
    // Bytes that are not UTF-8 become U+FFFD.
    return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
}

bool write_report(const std::string& path, pc::Machine& m, const ReportInput& in, std::string* error) {
    std::string text = make_report(m, in);
    return write_file_atomic(path, text.data(), text.size(), error);
}

}  // namespace host
