// SPDX-License-Identifier: GPL-2.0-or-later
// Fuzzes the input script parser and the option parser: any bytes give
// either events or a message, never a crash.
#include "host/input_script.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "host/options.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<host::ScriptEvent> events;
    std::string error;
    if (host::parse_script(text, "fuzz", &events, &error)) {
        for (size_t i = 1; i < events.size(); ++i)
            if (events[i].at < events[i - 1].at) __builtin_trap();  // ordered by time
    } else if (error.rfind("fuzz:", 0) != 0) {
        __builtin_trap();  // every refusal names its line
    }
    // The same bytes as an argument list, one argument per line.
    std::vector<std::string> args;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i)
        if (i == text.size() || text[i] == '\n') {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    host::Options o;
    if (!host::parse_options(args, &o, &error) && error.empty()) __builtin_trap();
    return 0;
}
