// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/calendar.h"

#include <windows.h>  // first: the other system headers need its types

#include <time.h>

namespace platform {

int64_t wall_clock_ns() {
    FILETIME now;
    GetSystemTimePreciseAsFileTime(&now);
    const int64_t since_1601 = int64_t(uint64_t(now.dwHighDateTime) << 32 | now.dwLowDateTime);
    return (since_1601 - 116444736000000000LL) * 100;  // 100 ns units from 1601-01-01
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_s(&tm, &t);
    return tm;
}

std::tm utc_time(std::time_t t) {
    std::tm tm{};
    gmtime_s(&tm, &t);
    return tm;
}

std::time_t utc_seconds(std::tm tm) { return _mkgmtime(&tm); }

}  // namespace platform
