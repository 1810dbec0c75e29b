// SPDX-License-Identifier: GPL-2.0-or-later
// Environment variables set for a test, on every system: `set_env` (null
// removes the variable) and `ScopedEnv`, which puts back what was there.
#pragma once
#include <cstdlib>
#include <string>

namespace testsupport {

inline void set_env(const std::string& name, const char* value) {
#ifdef _WIN32
    _putenv_s(name.c_str(), value ? value : "");  // an empty value removes it
#else
    if (value) setenv(name.c_str(), value, 1);
    else unsetenv(name.c_str());
#endif
}

// Sets an environment variable for one scope.
struct ScopedEnv {
    std::string name, old;
    bool had;
    ScopedEnv(const char* n, const char* value) : name(n), had(std::getenv(n)) {
        if (had) old = std::getenv(n);
        set_env(name, value);
    }
    ~ScopedEnv() { set_env(name, had ? old.c_str() : nullptr); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
};

}  // namespace testsupport
