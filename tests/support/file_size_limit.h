// SPDX-License-Identifier: GPL-2.0-or-later
// A full disk for a test: while a FileSizeLimit lives, host file writes
// beyond `bytes` fail (EFBIG, SIGXFSZ ignored), as they do on a full disk.
// The limit is a POSIX one (RLIMIT_FSIZE); Windows has none.
#pragma once

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

struct FileSizeLimit {
    rlimit old{};
    void (*old_handler)(int);
    explicit FileSizeLimit(rlim_t bytes) : old_handler(signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &old);
        signal(SIGXFSZ, old_handler);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
};

}  // namespace testsupport
#endif
