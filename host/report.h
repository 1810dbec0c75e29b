// SPDX-License-Identifier: GPL-2.0-or-later
// The machine report: a JSON object written when the program has ended.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace host {

struct ReportInput {
    std::optional<pc::ProgramResult> result;  // empty when the run was stopped
    std::optional<pc::RunStopped> stopped;
    // A window run: real milliseconds from the start of the process (its
    // exec, see process_started_ns) to the program's first frame on screen
    // (empty: none reached it).
    std::optional<double> first_frame_ms;
    std::optional<int> sound_restarts;  // a window run: starts of its sound queue
    int exit_status = 0;                // the process's
};

// The time on pc::host_clock_ns at which this process was started, to the
// kernel's clock tick (10 ms at most, and never after the real start), so
// that the time spent loading the program and its libraries counts too.
int64_t process_started_ns();

// The status of a run that ended in a fault of the front end or the machine.
constexpr int kInternalStatus = 70;
// The status of a run whose program ended well while the host failed its
// files under way (out of descriptors, an I/O error, a write the disk did not
// take): its work is not done.
constexpr int kHostFaultStatus = 74;

// Runs `entry` on `m` as the program `name`, noting in `outcome` how it
// ended: its result, or why the run was stopped. Returns the process status:
// the program's own, the stopped run's, kHostFaultStatus or kInternalStatus.
int run_noting_end(pc::Machine& m, const std::string& name, pc::ProgramMain entry, const std::vector<std::string>& args,
                   ReportInput& outcome);

// The report of machine `m` after its program ended.
std::string make_report(pc::Machine& m, const ReportInput& in);
bool write_report(const std::string& path, pc::Machine& m, const ReportInput& in, std::string* error);

}  // namespace host
