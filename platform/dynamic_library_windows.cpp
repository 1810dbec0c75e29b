// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dynamic_library.h"

#include <windows.h>

#include "platform/wide_text.h"

namespace platform {

// A DLL's symbols are its own: `global` has nothing to share.
void* load_library(const std::string& name, bool, std::string* error) {
    HMODULE lib = LoadLibraryW(wide(name).c_str());
    if (!lib && error) *error = name + ": " + last_error_text();
    return reinterpret_cast<void*>(lib);
}

std::string library_file(const std::string& base, int major) { return base + "-" + std::to_string(major) + ".dll"; }

void* library_symbol(void* library, const char* name) {
    if (!library) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

}  // namespace platform
