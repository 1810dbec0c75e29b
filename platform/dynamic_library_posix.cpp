// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/dynamic_library.h"

#include <dlfcn.h>

namespace platform {

void* load_library(const std::string& name, bool global, std::string* error) {
    void* lib = dlopen(name.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : RTLD_LOCAL));
    if (!lib && error) {
        const char* why = dlerror();
        *error = why ? why : name;
    }
    return lib;
}

std::string library_file(const std::string& base, int major) { return "lib" + base + ".so." + std::to_string(major); }

void* library_symbol(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

}  // namespace platform
