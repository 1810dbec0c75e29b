// SPDX-License-Identifier: GPL-2.0-or-later
// Libraries loaded while the program runs, for what it can do without:
// FFmpeg's for video recording, the sound library's error hook.
#pragma once
#include <string>

namespace platform {

// Loads the library by its file name (a soname, a DLL name) and keeps it
// loaded; null and `*error` (the loader's reason) when it cannot. `global`
// shares its symbols with libraries loaded later.
void* load_library(const std::string& name, bool global, std::string* error);
// The file name of major version `major` of library `base` ("avutil"):
// libavutil.so.58, or on Windows avutil-58.dll.
std::string library_file(const std::string& base, int major);
// A function or variable of a loaded library, or null.
void* library_symbol(void* library, const char* name);

}  // namespace platform
