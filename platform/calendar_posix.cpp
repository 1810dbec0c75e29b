// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/calendar.h"

#include <time.h>

namespace platform {

int64_t wall_clock_ns() {
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

std::tm local_time(std::time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}

std::tm utc_time(std::time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    return tm;
}

std::time_t utc_seconds(std::tm tm) { return timegm(&tm); }

}  // namespace platform
