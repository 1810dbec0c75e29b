// SPDX-License-Identifier: GPL-2.0-or-later
// Calendar time: seconds since 1970 as a date and time of day, in the
// host's time zone or in UTC, and back from UTC.
#pragma once
#include <cstdint>
#include <ctime>

namespace platform {

// The wall clock: nanoseconds since 1970 (UTC).
int64_t wall_clock_ns();

std::tm local_time(std::time_t t);
std::tm utc_time(std::time_t t);
// The seconds of a UTC date and time (the inverse of `utc_time`); fields
// out of range carry over as mktime's do.
std::time_t utc_seconds(std::tm tm);

}  // namespace platform
