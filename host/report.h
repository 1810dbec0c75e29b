// The machine report: a JSON object written when the program has ended.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace host {

// A JSON string literal, quotes included: control characters as \u00XX,
// bytes that are not UTF-8 as U+FFFD.
std::string json_string(std::string_view s);

struct ReportInput {
    std::optional<pc::ProgramResult> result;  // empty when the run was stopped
    std::optional<pc::RunStopped> stopped;
    // A window run: real milliseconds from the start of the run to the
    // program's first frame on screen (empty: none reached it).
    std::optional<double> first_frame_ms;
    int exit_status = 0;  // the process's
};

// The report of machine `m` after its program ended.
std::string make_report(pc::Machine& m, const ReportInput& in);
bool write_report(const std::string& path, pc::Machine& m, const ReportInput& in,
                  std::string* error);

}  // namespace host
